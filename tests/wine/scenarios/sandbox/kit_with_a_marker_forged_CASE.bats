#!/usr/bin/env bats
# Catches a sandbox run that takes a marker for the run's word: another
# program writes a total and the marker "0" into the results folder as soon
# as it appears. Without wsb the sandbox never runs the kit; with wsb, exec
# runs nothing and answers no exit code this reads. Either way the command
# must be no pass, saying why.
prefix=sandbox
cases=(without_wsb by_wsb)
case $CASE in
    without_wsb) export STAND_IN_NO_LOGON=1 ;;
    by_wsb) export STAND_IN_EXEC_RUNS_NOTHING=none ;;
esac
load ../scenario
held_names='*/launcher-sandbox-results-*'

# A name is looked up in the results folder, which is there.
results_folder_made() { [[ $looked_up == */launcher-sandbox-results-*/* ]] && [ -n "$(results_folders)" ]; }
always() { true; }
forge_the_results() {
    local results
    results=$(results_folders)
    printf 'total: 69 passed, 0 failed, 0 skipped\r\n' >"$results/console.txt"
    printf '0\r\n' >"$results/complete.txt"
}

setup_file() {
    stage_sandbox_host
    [ "$CASE" = without_wsb ] || stage_wsb
    kit_files >"$dir/kit-files-before.txt"
    catch_the_run results_folder_made always forge_the_results "${run_in_sandbox[@]}"
    show_log
    show_log "$STAND_IN_REPORT" 2>/dev/null || true
}
# The command ends once it has read the marker, not waiting for the sandbox.
teardown_file() {
    end_the_hosts_programs
    remove_sandbox_host
}

@test "the marker was forged as the results folder appeared" { [ -n "$caught" ]; }
@test "the command exits 15, saying why the marker is not the run's" {
    assert_equal "$kit_status" 15
    if [ "$CASE" = without_wsb ]; then
        assert_log_says "without the word this run gave the run in the sandbox: another program may have written it"
    else
        assert_log_says "wsb exec gave no exit code this reads (it answered"
        stand_in_said '^stopped$'
    fi
}
@test "the kit's files are as they were" { assert_kit_files_kept; }

#!/usr/bin/env bats
# Catches a sandbox run that believes wsb exec over the run's marker: exec
# answers 0 whatever the run's status, for a launcher that is no launcher (a
# DLL); the command must fail, saying both.
prefix=sandbox
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
export STAND_IN_EXEC_SAYS=0
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_wsb
    cp "$planted_library" "$folder/launcher.exe"
    run_sandbox_to_its_end stopped "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the sandbox wsb started is stopped" { assert_sandbox_ended stopped; }
@test "the kit runs with wsb, which stops the sandbox, saying so" { assert_run_by_wsb; }
@test "run-in-sandbox.cmd exits with the run's status, not 0" { assert_status_is_the_markers non-zero; }
@test "the command says the marker's status and wsb exec's disagree" {
    assert_log_says "The run's marker says it ended with status $(marker_status), but wsb exec says 0: the two must agree"
}
@test "the report names the rows kit-fails-not-a-launcher.txt lists as failed" {
    assert_sandbox_report /dev/null kit-fails-not-a-launcher.txt
}
@test "the run inside is elevated, and says what Smart App Control does" { assert_inside_said yes; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

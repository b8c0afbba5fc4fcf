#!/usr/bin/env bats
# Catches a sandbox run that waits out the hour where the sandbox comes up
# and never begins the run (an error box in its window): the command must
# stop once its start time (here a minute) has passed, saying so.
prefix=sandboxd
export STAND_IN_ERROR_BOX=1 LAUNCHER_SANDBOX_START_MINUTES=1 LAUNCHER_SANDBOX_WAIT_MINUTES=3
load ../scenario

setup_file() {
    stage_sandbox_host
    # The stand-in's window must run before the command's start time is out:
    # where the stand-in had not seen it run by the command's end, that moment
    # was missed, and the command is run again.
    for attempt in 1 2 3; do
        run_sandbox "${run_in_sandbox[@]}"
        ! stand_in_said '^shows an error' || break
        echo "# the stand-in's window did not run before the command ended (attempt $attempt)" >&3
        kill -KILL $(stand_ins) 2>/dev/null || true
        end_the_hosts_programs
        results_folders -prune -exec rm -rf {} +
        rm -f "$STAND_IN_REPORT"
    done
    kill -KILL $(stand_ins) && echo closed >>"$STAND_IN_REPORT"
}
teardown_file() {
    end_the_hosts_programs
    remove_sandbox_host
}

@test "the command exits 11, saying the open sandbox never began the run" {
    assert_equal "$kit_status" 11
    assert_log_says "A Windows Sandbox is open, but it has not begun the kit's run within 1 minute"
}
@test "the command names no results" { assert_sandbox_closed_without_results; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

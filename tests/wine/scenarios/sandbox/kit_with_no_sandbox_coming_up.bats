#!/usr/bin/env bats
# Catches a sandbox run that waits out the hour where WindowsSandbox.exe
# stays open and no sandbox comes up: the command must stop once its start
# time (here a minute) has passed, saying so.
prefix=sandboxc
export STAND_IN_NO_SANDBOX=1 LAUNCHER_SANDBOX_START_MINUTES=1 LAUNCHER_SANDBOX_WAIT_MINUTES=3
load ../scenario

setup_file() {
    stage_sandbox_host
    run_sandbox "${run_in_sandbox[@]}"
    kill -KILL $(stand_ins) && echo closed >>"$STAND_IN_REPORT"
}
teardown_file() {
    end_the_hosts_programs
    remove_sandbox_host
}

@test "the command exits 7, saying no sandbox came up within a minute" {
    assert_equal "$kit_status" 7
    assert_log_says "No Windows Sandbox came up within 1 minute"
}
@test "the command names no results" { assert_sandbox_closed_without_results; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

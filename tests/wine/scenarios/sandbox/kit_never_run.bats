#!/usr/bin/env bats
# Catches a sandbox run that waits out its bound for a sandbox that closed
# without running the kit: with no wait set, the command must stop once the
# sandbox has closed, saying so.
prefix=sandboxc
export STAND_IN_NO_LOGON=1
load ../scenario

setup_file() {
    stage_sandbox_host
    run_sandbox "${run_in_sandbox[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the command exits 8, saying the sandbox closed before the run ended" {
    assert_equal "$kit_status" 8
    assert_log_says "Windows Sandbox closed before the kit's run in it ended"
}
@test "the sandbox closes, and the command names no results" { assert_sandbox_closed_without_results; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

#!/usr/bin/env bats
# Catches a sandbox run that says it stopped a sandbox that may still run:
# wsb stop fails, and wsb list then shows the sandbox Starting, a state
# other than Stopped. The command must end non-zero, naming the sandbox as
# possibly running with the line that stops it.
prefix=sandbox
arguments=('--gtest_filter=CommandLines/*/NoArguments')
export STAND_IN_STOP_FAILS=1 STAND_IN_LIST_STATE=Starting
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_wsb
    run_sandbox "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "wsb stop failed, and the sandbox runs on" {
    stand_in_said '^stop failed$'
    [ -s "$STAND_IN_GUEST_DIR.id" ]
}
@test "the command exits 17, naming the sandbox as possibly running and the line that stops it" {
    local id
    id=$(cat "$STAND_IN_GUEST_DIR.id")
    assert_equal "$kit_status" 17
    assert_log_says "Windows Sandbox $id may still be running"
    assert_log_says "Stop it with: wsb stop --id $id"
    refute_log_says 'Stopped Windows Sandbox'
}
@test "the kit's files are as they were" { assert_kit_files_kept; }

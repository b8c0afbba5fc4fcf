#!/usr/bin/env bats
# Catches a sandbox run that waits long after the sandbox has answered: wsb
# exec answers 3 at once and the run leaves no status; with no wait set, the
# command must end within minutes of that answer, saying so, and stop the sandbox.
prefix=sandboxb
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
export STAND_IN_EXEC_RUNS_NOTHING=3
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_wsb
    start_sandbox_until_exec "${run_in_sandbox[@]}" "${arguments[@]}"
    await_the_commands_end
}
teardown_file() { remove_sandbox_host; }

@test "the command ends within five minutes of wsb exec's answer" { [ -n "$ended_in_time" ]; }
@test "the command exits 13, saying wsb exec answered and no status came" {
    assert_equal "$kit_status" 13
    assert_log_says 'wsb exec answered that the run in the sandbox ended with 3, but it left no status'
}
@test "the sandbox wsb started is stopped" { stand_in_said '^stopped$'; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

#!/usr/bin/env bats
# Catches a sandbox run that tries wsb exec again and again where application
# control refuses the kit's runner inside (exec answering 0x800711C7, a
# guess, as nothing documents the answer): it must stop at once, say to use
# a signed release's kit, and stop the sandbox.
prefix=sandbox
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
export STAND_IN_EXEC_REFUSED=1
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_wsb
    start_sandbox_until_exec "${run_in_sandbox[@]}" "${arguments[@]}"
    await_the_commands_end
}
teardown_file() { remove_sandbox_host; }

@test "the command ends within five minutes of the refusal" { [ -n "$ended_in_time" ]; }
@test "the command exits 11, saying what to do about application control" {
    assert_equal "$kit_status" 11
    assert_log_says "use a signed release's kit, or turn networking on for the reputation check"
}
@test "wsb exec is not tried again" { assert_equal "$(grep -c '^exec: ' "$STAND_IN_REPORT")" 1; }
@test "the sandbox wsb started is stopped" { stand_in_said '^stopped$'; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

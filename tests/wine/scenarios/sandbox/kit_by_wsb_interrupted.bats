#!/usr/bin/env bats
# Catches a sandbox run that, ended by Ctrl+C once wsb exec runs the kit
# (SIGINT, which Wine delivers as CTRL_C_EVENT), leaves its sandbox running.
prefix=sandbox
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
load ../scenario

press_ctrl_c() { kill -INT $(prefix_pids sandbox_runner.exe) 2>/dev/null || true; }

setup_file() {
    stage_sandbox_host
    stage_wsb
    start_sandbox_until_exec "${run_in_sandbox[@]}" "${arguments[@]}"
    press_ctrl_c
    await_the_commands_end
}
teardown_file() { remove_sandbox_host; }

@test "the command ends within five minutes of Ctrl+C" { [ -n "$ended_in_time" ]; }
@test "the command exits non-zero, saying it stopped the sandbox as the run was ended" {
    [ "$kit_status" -ne 0 ]
    grep -q '^Stopped Windows Sandbox .*, as this run was ended' "$log"
}
@test "the sandbox wsb started is stopped" { stand_in_said '^stopped$'; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

#!/usr/bin/env bats
# Catches a sandbox run that, ended by Ctrl+C while wsb start is still
# bringing its sandbox up, takes the sandbox for stopped before that start
# has ended, and leaves the sandbox it then makes running. The stand-in's
# start is held until the scenario lets it go, after Ctrl+C.
prefix=sandboxe
arguments=('--gtest_filter=CommandLines/*/NoArguments')
export STAND_IN_START_HELD=1
load ../scenario

press_ctrl_c() { kill -INT $(prefix_pids sandbox_runner.exe) 2>/dev/null || true; }
let_the_start_go() { touch "$STAND_IN_GUEST_DIR.start-let-go"; }

setup_file() {
    stage_sandbox_host
    stage_wsb
    kit_files >"$dir/kit-files-before.txt"
    start_in_kit "${run_in_sandbox[@]}" "${arguments[@]}"
    until stand_in_said '^starting$' || ! kill -0 "$run" 2>/dev/null; do sleep 0.2; done
    press_ctrl_c
    # A command that takes the sandbox for stopped at once ends at once; one
    # that waits for the start ends only once the start is let go.
    for ((waited = 0; waited < 150; waited++)); do
        kill -0 "$run" 2>/dev/null || break
        sleep 0.2
    done
    let_the_start_go
    await_the_commands_end
    for ((waited = 0; waited < 300; waited++)); do
        stand_in_said '^started ' && break
        sleep 0.2
    done
}
teardown_file() { remove_sandbox_host; }

@test "wsb start was still bringing the sandbox up at Ctrl+C" { stand_in_said '^starting$'; }
@test "the command ends, non-zero" {
    [ -n "$ended_in_time" ]
    [ "$kit_status" -ne 0 ]
}
@test "no sandbox runs once the run has ended" {
    [ ! -s "$STAND_IN_GUEST_DIR.id" ] || fail "the sandbox wsb start made runs on: $(cat "$STAND_IN_GUEST_DIR.id")"
    grep -q '^Stopped Windows Sandbox .*, as this run was ended' "$log"
}
@test "the kit's files are as they were" { assert_kit_files_kept; }

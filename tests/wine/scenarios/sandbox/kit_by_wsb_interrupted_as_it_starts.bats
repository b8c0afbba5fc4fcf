#!/usr/bin/env bats
# Catches a sandbox run that, ended by Ctrl+C at once after it has started
# wsb start, does not know of that start yet, takes the sandbox for stopped
# and leaves the one the start then makes running. The start is held as it
# hands its request over, its process made, until Ctrl+C has come.
prefix=sandbox
arguments=('--gtest_filter=CommandLines/*/NoArguments')
load ../scenario
held_names='*/stand-in-relay/*.args'

# wsb list has answered, and the next wsb, the start, is handing its request over.
wsb_start_begun() { [[ $looked_up == */stand-in-relay/*.args ]] && stand_in_said '^wsb list --raw$'; }
always() { true; }
press_ctrl_c() { kill -INT $(prefix_pids sandbox_runner.exe); }

setup_file() {
    stage_sandbox_host
    stage_wsb
    kit_files >"$dir/kit-files-before.txt"
    catch_the_run wsb_start_begun always press_ctrl_c "${run_in_sandbox[@]}" "${arguments[@]}"
    # The held start ended, with whatever it made.
    timeout 300 tail --pid="$looked_up_by" -f /dev/null || true
    show_log
    show_log "$STAND_IN_REPORT"
}
teardown_file() { remove_sandbox_host; }

@test "Ctrl+C came as wsb start began, and the start then made its sandbox" {
    [ -n "$caught" ]
    stand_in_said '^started '
}
@test "the command ends non-zero, having stopped that sandbox" {
    [ "$kit_status" -ne 0 ]
    [ ! -s "$STAND_IN_GUEST_DIR.id" ] || fail "the sandbox wsb start made runs on: $(cat "$STAND_IN_GUEST_DIR.id")"
    grep -q '^Stopped Windows Sandbox .*, as this run was ended' "$log"
}
@test "the kit's files are as they were" { assert_kit_files_kept; }

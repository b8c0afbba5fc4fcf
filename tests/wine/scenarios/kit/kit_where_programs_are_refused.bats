#!/usr/bin/env bats
# Catches a run that goes on where Windows will not start a program placed in
# its work folder (here a DLL as the recording child), rather than stop
# before the first row, saying why.
prefix=win32
user=limited
load ../scenario

setup_file() {
    stage_kit
    cp "$planted_library" "$folder/recording_child.exe"
    in_kit "${run_tests[@]}"
    show_log
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits non-zero, saying why before any row" {
    [ "$kit_status" -ne 0 ]
    assert_log_says "Windows refuses to start programs there: error 193"
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

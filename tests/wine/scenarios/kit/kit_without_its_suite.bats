#!/usr/bin/env bats
# Catches a run-tests.cmd that, opened from inside the zip, where Explorer
# extracts only the script, fails without saying to extract the whole zip.
prefix=win32
load ../scenario

setup_file() {
    stage_kit
    rm "$folder/launcher_tests.exe"
    started_as opened
    in_kit "${run_tests[@]}"
    show_log
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits non-zero, saying to extract the whole zip" {
    [ "$kit_status" -ne 0 ]
    assert_log_says 'extract the whole zip'
}
@test "run-tests.cmd waits for a key, opened from Explorer" { assert_log_says 'Press any key'; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

#!/usr/bin/env bats
# Catches a kit whose Windows branch skips what a Windows machine like this
# prefix (64-bit, elevated, code page 1252) can show, or skips it for the
# wrong reason: Wine tells the suite it runs on Windows 10 version 1903.
prefix=win64
arguments=(--system-folders)
export LAUNCHER_TEST_AS_WINDOWS=1
load ../scenario

setup_file() {
    stage_kit
    stage_windows_10
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    remove_windows_10
    rm -rf "$folder"
}

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "the report lies beside the record, its rows skipped as kit-skips-windows.txt says" {
    assert_elevated_report kit-skips-windows.txt
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

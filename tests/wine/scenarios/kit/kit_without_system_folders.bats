#!/usr/bin/env bats
# Catches a kit that, without --system-folders, places programs in System32,
# SysWOW64 or Program Files, or skips those rows without saying how to run them.
prefix=win64
arguments=('--gtest_filter=Wow64.*')
load ../scenario

setup_file() {
    stage_kit
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "the report lies beside the record, its rows skipped as kit-skips-without-system-folders.txt says" {
    assert_elevated_report kit-skips-without-system-folders.txt
}
@test "nothing of the run is left, nothing in the system's folders changed" { assert_nothing_of_the_run_left; }

#!/usr/bin/env bats
# Catches a kit that fails a sound launcher, or skips what the prefix can
# show: every row in one run, the signed copy and the planted library staged.
prefix="win32 win64"
arguments=(--system-folders)
load ../scenario

setup_file() {
    stage_kit
    stage_planted_library
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "the report lies beside the record, its rows skipped as kit-skips-$LAUNCHER_TEST_PREFIX.txt says" {
    assert_equal "$report" "$dir/report.xml"
    assert_report "kit-skips-$LAUNCHER_TEST_PREFIX.txt"
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

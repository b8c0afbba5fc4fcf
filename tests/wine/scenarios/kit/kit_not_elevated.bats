#!/usr/bin/env bats
# Catches a kit that, run by a user who is not elevated on Windows, writes
# below Program Files and the Windows folder, or skips those rows without
# saying why.
prefix=win64
user=limited
arguments=('--gtest_filter=Wow64.*' --system-folders)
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
@test "the report's rows are skipped as kit-skips-not-elevated.txt says" { assert_report kit-skips-not-elevated.txt; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

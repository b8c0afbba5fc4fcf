#!/usr/bin/env bats
# Catches a run that works anywhere but in the folder LAUNCHER_TEST_WORK_FOLDER
# names. Not elevated: elevated, the run takes no folder from the environment.
prefix=win32
user=limited
arguments=('--gtest_filter=CommandLines/*/NoArguments')
export LAUNCHER_TEST_WORK_FOLDER='C:\allowed by policy'
load ../scenario

setup_file() {
    stage_kit
    mkdir -p "$drive_c/allowed by policy"
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder" "$drive_c/allowed by policy"; }

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "the run works in the folder LAUNCHER_TEST_WORK_FOLDER names" {
    assert_log_says 'Working in C:\allowed by policy\launcher-tests-'
}
@test "the report's rows all pass" { assert_report /dev/null; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

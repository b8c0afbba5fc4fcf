#!/usr/bin/env bats
# Catches a run whose verdict comes from the user's test settings (a
# GoogleTest filter choosing no row among them, set as setx sets them): not
# elevated, a kit whose launcher.exe is no launcher (machine_in_use.exe,
# which hangs) must still fail, name the variables, and report where
# LAUNCHER_TEST_REPORT_FOLDER says.
prefix=win32
user=limited
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
export LAUNCHER_TEST_HANG_GUARD_SECONDS=15
load ../scenario

setup_file() {
    stage_kit
    cp "$machine_in_use" "$folder/launcher.exe"
    stage_users_test_settings
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    export report=$settings_folder/launcher-tests.xml
}
teardown_file() {
    remove_users_test_settings
    rm -rf "$folder"
}

@test "run-tests.cmd exits non-zero" { [ "$kit_status" -ne 0 ]; }
@test "the run names each GoogleTest variable as not used" { assert_googletests_variables_named; }
@test "the files the user's variables name are as they were" { assert_users_files_kept; }
@test "the report, in the report folder named, names the rows kit-fails-not-a-launcher.txt lists as failed" {
    assert_report /dev/null kit-fails-not-a-launcher.txt
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

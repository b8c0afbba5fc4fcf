#!/usr/bin/env bats
# Catches a run whose verdict comes from the user's test settings (a
# GoogleTest filter choosing no row among them, an ERRORLEVEL of 0, set as
# setx sets them): not elevated, a kit whose launcher.exe is no launcher
# (machine_in_use.exe, which hangs) must still fail, name the variables, and
# report where LAUNCHER_TEST_REPORT_FOLDER says; and a run of no row, asked
# for by a repeat of 0 or a listing in another form, is no pass and leaves
# nothing.
prefix=win32d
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
@test "--gtest_repeat=0 and --gtest_list_tests=1 are no pass and leave no work folder or record" {
    local asked
    for asked in --gtest_repeat=0 --gtest_list_tests=1; do
        in_kit --into "$dir/no-pass.log" "${run_tests[@]}" "$asked"
        show_log "$dir/no-pass.log"
        refute_log_says 'Every row that ran passed.' "$dir/no-pass.log"
        assert_equal "$(find "$drive_c" -name 'launcher-tests-*' -not -path "$folder/*")" ""
    done
    assert_log_says "Listed the suite's rows; no row ran." "$dir/no-pass.log"
    in_kit --into "$dir/no-pass.log" "${run_tests[@]}" --gtest_repeat=0
    [ "$kit_status" -ne 0 ]
    assert_log_says '--gtest_repeat=0: the suite runs each row once' "$dir/no-pass.log"
    [ ! -e "$report" ] || [ -s "$report" ] || fail "the refused run left an empty report, $report"
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

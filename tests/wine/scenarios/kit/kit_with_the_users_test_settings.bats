#!/usr/bin/env bats
# Catches an elevated run whose rows or verdict, or whose files, come from
# what any program of the user's may set: every variable GoogleTest reads (a
# filter choosing no row among them), a compatibility layer, an ERRORLEVEL
# of 0, and a report folder and LAUNCHER_TEST_NO_PAUSE that hold commands,
# set as setx sets them. The run must run every row, name each variable as
# not used, run none of those commands, leave the files they name as they
# were, create nothing, even for a moment, in the kit's folder or that
# report folder, and fail where rows fail.
prefix=win32d
arguments=(--system-folders)
load ../scenario

setup_file() {
    stage_kit
    stage_planted_library
    stage_users_test_settings injecting
    # Every file made there from now on, however briefly; the watches are set up once it says so.
    inotifywait -m -r -e create -e moved_to --format '%w%f' "$folder" "$settings_folder" \
        >"$dir/created.txt" 2>"$dir/watch.log" 3>&- 4>&- &
    export watcher=$!
    until grep -q 'Watches established' "$dir/watch.log" || ! kill -0 "$watcher" 2>/dev/null; do pause; done
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    kill "$watcher" 2>/dev/null || true
    remove_users_test_settings
    rm -rf "$folder"
}

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "the run names each GoogleTest variable as not used" { assert_googletests_variables_named; }
@test "the files the user's variables name are as they were" { assert_users_files_kept; }
@test "no command the user's variables hold was run" { assert_no_setting_run; }
@test "the report lies beside the record, its rows skipped as kit-skips-win32.txt says" {
    assert_elevated_report kit-skips-win32.txt
}
@test "a run choosing no row on its command line fails, saying so, whatever ERRORLEVEL says" {
    in_kit --into "$dir/no-row.log" "${run_tests[@]}" '--gtest_filter=NoSuchRow.*'
    [ "$kit_status" -ne 0 ]
    assert_log_says "No row ran: the command line chose none of the suite's" "$dir/no-row.log"
    rm -f "$elevated_report"
}
@test "a run refused for --gtest_repeat leaves an earlier report beside the record as it was" {
    mkdir -p "$home" && echo "an earlier run's" >"$elevated_report"
    in_kit --into "$dir/repeat.log" "${run_tests[@]}" --gtest_repeat=0
    [ "$kit_status" -ne 0 ]
    assert_equal "$(cat "$elevated_report")" "an earlier run's"
    rm -f "$elevated_report" && rmdir "$home" 2>/dev/null || true
}
@test "the elevated list of rows goes beside the record" {
    in_kit --into "$dir/list.log" "${run_tests[@]}" --gtest_list_tests
    assert_equal "$kit_status" 0
    [ -e "$elevated_report" ] || fail "the list of rows was not written beside the record: $(cat "$dir/list.log")"
    rm -f "$elevated_report" && rmdir "$home" 2>/dev/null || true
}
@test "the elevated runs created nothing in the kit's folder or the report folder named" {
    kill "$watcher"
    while kill -0 "$watcher" 2>/dev/null; do sleep 0.05; done
    assert_equal "$(cat "$dir/created.txt")" ""
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

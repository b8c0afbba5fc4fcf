#!/usr/bin/env bats
# Catches an elevated run or --put-back that takes a folder from the
# environment, which any program of the user's may set: LAUNCHER_TEST_WORK_FOLDER
# and TEMP name a folder of the user's, holding an elevated run's record that
# names a folder there; neither may be used nor removed, and the run says so.
prefix=win32
arguments=('--gtest_filter=CommandLines/*/NoArguments')
load ../scenario
users_own=$drive_c/users-own
not_used='Elevated, this run does not use LAUNCHER_TEST_WORK_FOLDER'

setup_file() {
    stage_kit
    mkdir -p "$users_own/launcher-tests-7" "$users_own/launcher-tests-elevated"
    echo kept >"$users_own/launcher-tests-7/kept.txt"
    printf 'launcher-tests record 1\r\nfolder\tC:\\users-own\\launcher-tests-7\r\nend\r\n' \
        >"$users_own/launcher-tests-elevated/record-S-1-5-21-0-0-0-1000.txt"
    find "$users_own" | sort >"$dir/users-own-before.txt"
    in_env reg query "$environment_key" /v TEMP | tr -d '\r' |
        awk '$1 == "TEMP" { print $2; $1 = $2 = ""; print substr($0, 3) }' >"$dir/temp-before.txt"
    set_for_the_user LAUNCHER_TEST_WORK_FOLDER 'C:\users-own'
    set_for_the_user TEMP 'C:\users-own'
    in_kit --into "$dir/put-back.log" "${run_tests[@]}" --put-back
    export put_back_status=$kit_status
    show_log "$dir/put-back.log"
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    unset_for_the_user LAUNCHER_TEST_WORK_FOLDER
    in_env reg add "$environment_key" /v TEMP /t "$(head -1 "$dir/temp-before.txt")" \
        /d "$(tail -1 "$dir/temp-before.txt")" /f >/dev/null 2>&1 || true
    rm -rf "$folder" "$users_own"
}

@test "--put-back finds no stopped run, and says it does not use LAUNCHER_TEST_WORK_FOLDER" {
    assert_equal "$put_back_status" 0
    assert_log_says 'No run was stopped' "$dir/put-back.log"
    assert_log_says "$not_used" "$dir/put-back.log"
}
@test "the run works in the elevated runs' folder, saying it does not use LAUNCHER_TEST_WORK_FOLDER" {
    assert_equal "$kit_status" 0
    assert_log_says "$not_used"
    assert_log_says 'Working in C:\ProgramData\launcher-tests-elevated\launcher-tests-'
}
@test "the folder the user's variables name is as it was" {
    assert_equal "$(find "$users_own" | sort)" "$(cat "$dir/users-own-before.txt")"
}
@test "the report lies beside the record, no row skipped" { assert_elevated_report /dev/null; }
@test "nothing of the run is left" {
    rm -rf "$users_own"
    assert_nothing_of_the_run_left
}

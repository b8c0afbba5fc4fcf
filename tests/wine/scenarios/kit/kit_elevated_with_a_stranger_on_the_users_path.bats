#!/usr/bin/env bats
# Catches elevated rows whose launchers search the user's PATH, whose
# folders any program of the user's may write: a program of the first
# child's name there (machine_in_use.exe, which leaves a mark if started)
# must be neither started nor a reason to skip.
prefix=win32
arguments=('--gtest_filter=PlacedLauncher.FallbackNameIsStarted*:PlacedLauncher.NeitherProgramPresent*')
load ../scenario
users_path=$drive_c/users-path

setup_file() {
    stage_kit
    mkdir -p "$users_path" && cp "$machine_in_use" "$users_path/ovd-temp-pak-wx905.exe"
    set_for_the_user PATH 'C:\users-path'
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    unset_for_the_user PATH
    rm -rf "$folder" "$users_path"
}

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "no row started the program on the user's PATH" { assert_equal "$(find "$users_path" -name '*.started')" ""; }
@test "the report lies beside the record, no row skipped" { assert_elevated_report /dev/null; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

#!/usr/bin/env bats
# Catches rows that skip for a program of the first child's name that
# another program put on the user's PATH once the run had begun its record
# (noting which such programs are there), the run still a pass: those rows
# did not test the launcher, so the run must be no pass, ending with the
# status of a change made during it, its verdict naming the program.
prefix=win64
user=limited
arguments=('--gtest_filter=PlacedLauncher.FallbackNameIsStarted*:PlacedLauncher.NeitherProgramPresent*')
load ../scenario
users_path=$drive_c/users-path

record_begun() { [ -n "$(find "$drive_c" -path '*/launcher-tests-record/record.txt')" ]; }
no_stranger_yet() { [ ! -e "$users_path/ovd-temp-pak-wx905.exe" ]; }
place_the_stranger() { cp "$machine_in_use" "$users_path/ovd-temp-pak-wx905.exe"; }

setup_file() {
    stage_kit
    mkdir -p "$users_path"
    set_for_the_user PATH 'C:\users-path'
    catch_the_run record_begun no_stranger_yet place_the_stranger "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    unset_for_the_user PATH
    rm -rf "$folder" "$users_path"
}

@test "the program appears once the run has begun its record" { [ -n "$caught" ]; }
@test "no row started the program on the user's PATH" { assert_equal "$(find "$users_path" -name '*.started')" ""; }
@test "run-tests.cmd exits 16, naming the program and the rows it touched, and saying to run again" {
    assert_equal "$kit_status" 16
    assert_no_pass_for_a_change 'stranger-appeared: C:\users-path\ovd-temp-pak-wx905.exe has appeared since the run started' \
        PlacedLauncher.FallbackNameIsStartedWithTheSameTailAndPolledAtUnchangedPriority \
        PlacedLauncher.NeitherProgramPresentEndsWithStatus1AndNoBox
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

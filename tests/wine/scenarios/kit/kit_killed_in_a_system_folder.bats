#!/usr/bin/env bats
# Catches a --put-back that leaves a program a killed run placed outside its
# work folder, here in SysWOW64.
prefix=win64
arguments=(--system-folders '--gtest_filter=Wow64.ItsSearchForTheChildSeesSysWow64WhereThePathSaysSystem32')
load ../scenario
placed=$drive_c/windows/syswow64/ovd-temp-pak-wx905.exe

program_placed() { [ -e "$placed" ]; }

setup_file() {
    stage_kit
    kill_the_suite_at program_placed program_placed "${run_tests[@]}" "${arguments[@]}"
}
teardown_file() { rm -rf "$folder"; }

@test "the suite is killed while the row's program is placed in SysWOW64" {
    [ -n "$caught" ]
    program_placed
}
@test "nothing of the run is left running" { assert_equal "$(running_of_the_run)" ""; }
@test "the run leaves its record and its work folder" { assert_stopped_run_left; }
@test "the next run refuses, naming the stopped run's record" { assert_next_run_refuses; }
@test "--put-back puts back all the stopped run changed" { assert_put_back; }
@test "nothing of the run is left, the program in SysWOW64 removed" { assert_nothing_of_the_run_left; }

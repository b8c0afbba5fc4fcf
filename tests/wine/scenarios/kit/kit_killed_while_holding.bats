#!/usr/bin/env bats
# Catches a kit that, killed while a row holds its child, leaves anything of
# its run running, lets the next run go on, or cannot put the machine back.
prefix=win32b
arguments=('--gtest_filter=PlacedLauncher.FallbackNameIsStarted*')
load ../scenario

setup_file() {
    stage_kit
    kill_the_suite_at a_row_holds_its_child a_row_holds_its_child "${run_tests[@]}" "${arguments[@]}"
}
teardown_file() { rm -rf "$folder"; }

@test "the suite is killed while a row holds its child" { [ -n "$caught" ]; }
@test "nothing of the run is left running" { assert_equal "$(running_of_the_run)" ""; }
@test "the run leaves its record and its work folder" { assert_stopped_run_left; }
@test "the next run refuses, naming the stopped run's record" { assert_next_run_refuses; }
@test "--put-back puts back all the stopped run changed" { assert_put_back; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

#!/usr/bin/env bats
# Catches a run whose command line chose only rows that never start the
# launcher, said to pass as if the launcher were tested: its verdict must
# say that no row tested it.
prefix=win32
arguments=('--gtest_filter=ThisMachine.*:Search/*')
load ../scenario

setup_file() {
    stage_kit
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits 0, every row that ran having passed" { assert_equal "$kit_status" 0; }
@test "the verdict says that none of the rows started the launcher" {
    assert_log_says 'Every row that ran passed, but none of them started the launcher: this run did not test it.'
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

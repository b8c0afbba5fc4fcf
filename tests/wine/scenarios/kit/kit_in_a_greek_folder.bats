#!/usr/bin/env bats
# Catches a kit that fails when unzipped in a folder named outside the
# system's code page: every row must run there.
prefix=win32c
kit_folder='Ελληνικός φάκελος'
arguments=(--system-folders)
load ../scenario

setup_file() {
    stage_kit
    stage_planted_library
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "the report lies beside the record, its rows skipped as kit-skips-win32.txt says" {
    assert_elevated_report kit-skips-win32.txt
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

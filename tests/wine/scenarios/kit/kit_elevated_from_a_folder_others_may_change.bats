#!/usr/bin/env bats
# Catches an elevated run from a folder that others may change, where another
# user could replace what the administrator runs: the kit's folder is left
# writable by everyone (under Wine, a Unix mode Wine shows as Everyone's
# entry; on Windows, the Authenticated Users' entry a drive's root gives
# what is made below it). The run must stop before any row, naming them
# and saying where to put the kit instead.
prefix=win32
load ../scenario

setup_file() {
    stage_kit
    chmod o+w "$folder"
    in_kit "${run_tests[@]}"
    show_log
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits 2, naming Everyone as able to change the kit's folder" {
    assert_equal "$kit_status" 2
    assert_log_says 'Elevated, the kit runs as an administrator, but Everyone may change its folder'
    assert_log_says 'copy the kit into a folder below Program Files'
}
@test "no row ran, and no report was written" {
    refute_log_says 'Working in '
    [ ! -e "$elevated_report" ] || fail "a report was written: no row may run"
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

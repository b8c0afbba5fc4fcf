#!/usr/bin/env bats
# Catches a sandbox run that takes a status it cannot read, empty or
# garbled, for the run's: it must say so, and fail.
prefix=sandboxd
cases=(an_empty a_garbled)
case $CASE in
    an_empty) export STAND_IN_MARKER="" ;;
    a_garbled) export STAND_IN_MARKER=0-garbled ;;
esac
load ../scenario

setup_file() {
    stage_sandbox_host
    run_sandbox "${run_in_sandbox[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the command exits 9, saying the status cannot be read" {
    assert_equal "$kit_status" 9
    assert_log_says "cannot be read: taken as a failure"
}
@test "the sandbox closes, and the command names no results" { assert_sandbox_closed_without_results; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

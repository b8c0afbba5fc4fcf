#!/usr/bin/env bats
# Catches a run-tests.cmd whose window closes before its result can be read,
# opened from Explorer or by its "Run as administrator" (a console window of
# its own), even with LAUNCHER_TEST_NO_PAUSE=1 set for the user, which an
# elevated run does not read; or that waits for a key from a prompt, whose
# window stays, or with LAUNCHER_TEST_NO_PAUSE=1 set for the machine, where
# nobody is there to press one.
prefix=win32
cases=(opened prompt unattended)
arguments=('--gtest_filter=ThisMachine.*')
load ../scenario

setup_file() {
    stage_kit
    started_as "$CASE"
    [ "$CASE" != opened ] || set_for_the_user LAUNCHER_TEST_NO_PAUSE 1
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    unset_for_the_user LAUNCHER_TEST_NO_PAUSE
    rm -rf "$folder"
}

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "run-tests.cmd waits for a key only where its window would close" {
    if [ "$CASE" = opened ]; then assert_log_says 'Press any key'; else refute_log_says 'Press any key'; fi
}
@test "the report lies beside the record, no row skipped" { assert_elevated_report /dev/null; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

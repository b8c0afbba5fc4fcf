#!/usr/bin/env bats
# Catches a run-tests.cmd whose window closes before its result can be read,
# opened from Explorer or by its "Run as administrator", or that waits for a
# key with LAUNCHER_TEST_NO_PAUSE=1, where nobody is there to press one.
prefix=win32
cases=(explorer runas unattended)
arguments=('--gtest_filter=ThisMachine.*')
load ../scenario

setup_file() {
    stage_kit
    case $CASE in
        # By Explorer's "Run as administrator".
        runas) export cmdcmdline="C:\\WINDOWS\\System32\\cmd.exe /C \"$script_in_kit\" " ;;
        *) started_as "$CASE" ;;
    esac
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "run-tests.cmd waits for a key only where its window would close" {
    if [ "$CASE" = unattended ]; then refute_log_says 'Press any key'; else assert_log_says 'Press any key'; fi
}
@test "the report lies beside the record, no row skipped" { assert_elevated_report /dev/null; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

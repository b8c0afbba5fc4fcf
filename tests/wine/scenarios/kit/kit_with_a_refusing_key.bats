#!/usr/bin/env bats
# Catches a run that goes on where the launcher's key refuses this user's
# writes, so that the launcher would show its box in every row: it must stop
# before any row, saying so.
prefix=win32b
arguments=('--gtest_filter=CommandLines/*/NoArguments')
load ../scenario

setup_file() {
    stage_kit
    stage_key
    place_helper
    in_env "$helper" refuse-key 'C:\changed by another program'
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    in_env "$helper" open-key
}
teardown_file() {
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    rm -rf "$folder"
}

@test "run-tests.cmd exits non-zero, saying the key refuses this user's writes" {
    [ "$kit_status" -ne 0 ]
    assert_log_says "HKEY_CURRENT_USER\\TORB_EXTENSION_PATH is there and refuses this user's writes"
}
@test "no row ran" { refute_log_says '[ RUN'; }
@test "nothing of the run is left" {
    in_env reg delete "$extras_key" /f >/dev/null
    assert_nothing_of_the_run_left
}

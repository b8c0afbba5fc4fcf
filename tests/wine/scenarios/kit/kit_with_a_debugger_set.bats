#!/usr/bin/env bats
# Catches rows that start a child whose name Image File Execution Options
# give a Debugger, which Windows would start instead: they must skip.
prefix=win64
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
load ../scenario
debugger_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\ovd-temp-pak-wx905.exe'

setup_file() {
    stage_kit
    in_env reg add "$debugger_key" /v Debugger /d 'C:\nowhere\debugger.exe' /f >/dev/null
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    in_env reg delete "$debugger_key" /f >/dev/null 2>&1 || true
    rm -rf "$folder"
}

@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "the report lies beside the record, its rows skipped as kit-skips-debugger.txt says" {
    assert_elevated_report kit-skips-debugger.txt
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

#!/usr/bin/env bats
# Catches an elevated run that uses a program of the kit's folder that is not
# the one built: machine_in_use.exe (which leaves a mark if started) as
# relocating_loader.exe before the run. The rows that need it fail, naming it.
prefix=win32b
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.RelocatedToAnotherBaseItRecords*')
load ../scenario

setup_file() {
    stage_kit
    cp "$machine_in_use" "$folder/relocating_loader.exe"
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits non-zero, naming the program it did not use" {
    [ "$kit_status" -ne 0 ]
    assert_log_says "relocating_loader.exe is not the program this kit was built with, so an elevated run does not use it: the rows that need it fail"
}
@test "the report lies beside the record, the rows kit-fails-swapped-before.txt lists failed" {
    assert_elevated_report /dev/null kit-fails-swapped-before.txt
}
@test "nothing of the run is left, the swapped program never started" { assert_nothing_of_the_run_left; }

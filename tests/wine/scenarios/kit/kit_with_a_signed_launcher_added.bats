#!/usr/bin/env bats
# Catches an elevated run that uses a signed launcher added beside the suite
# that is not this build's (machine_in_use.exe, which leaves a mark if
# started): the signed row fails, naming it.
prefix=win32b
arguments=('--gtest_filter=PlacedLauncher.SignedCopy*')
load ../scenario

setup_file() {
    stage_kit
    cp "$machine_in_use" "$folder/signing-test/launcher-signed.exe"
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits non-zero, naming the program it did not use" {
    [ "$kit_status" -ne 0 ]
    assert_log_says "launcher-signed.exe is not the program this kit was built with, so an elevated run does not use it: the rows that need it fail"
}
@test "the report lies beside the record, the rows kit-fails-signed-added.txt lists failed" {
    assert_elevated_report /dev/null kit-fails-signed-added.txt
}
@test "nothing of the run is left, the added program never started" { assert_nothing_of_the_run_left; }

#!/usr/bin/env bats
# Catches a sandbox run that passes though its logon command ran not
# elevated: the run must say so, and fail, naming each row skipped for it.
prefix=sandboxc
arguments=('--gtest_filter=Wow64.*')
export STAND_IN_NOT_ELEVATED=1
load ../scenario

setup_file() {
    stage_sandbox_host
    run_sandbox_to_its_end closed "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the sandbox runs to its end and is thrown away" { assert_sandbox_ended closed; }
@test "run-in-sandbox.cmd exits with the run's status, not 0" { assert_status_is_the_markers non-zero; }
@test "the run says it is not elevated, and names the row skipped for it" {
    assert_inside_said no
    assert_log_says 'Fails the run: Wow64.InProgramFilesX86ItRecordsAValueThatA64BitReaderSeesInBothViews was skipped'
}
@test "the command shows the suite's summary and names the results folder" { assert_summary_shown; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

#!/usr/bin/env bats
# Catches a sandbox run that waits for the sandbox's window, which, as
# Windows 11 24H2's does, outlives the run inside.
prefix=sandboxd
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
export STAND_IN_WINDOW_STAYS=1
load ../scenario

setup_file() {
    stage_sandbox_host
    run_sandbox_to_its_end closed "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() {
    end_the_hosts_programs
    remove_sandbox_host
}

@test "the sandbox runs to its end and is thrown away" { assert_sandbox_ended closed; }
@test "run-in-sandbox.cmd exits with the run's status, 0" { assert_status_is_the_markers 0; }
@test "the report's rows all pass" { assert_sandbox_report /dev/null; }
@test "the command shows the suite's summary and names the results folder" { assert_summary_shown; }
@test "the run inside is elevated, and says what Smart App Control does" { assert_inside_said yes; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

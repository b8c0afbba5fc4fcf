#!/usr/bin/env bats
# Catches a sandbox run that, where wsb is there (Windows 11 24H2 and
# later), does not run the kit with it, is stopped by a sandbox wsb list shows
# as stopped (the stand-in always lists one), or leaves its sandbox running.
prefix=sandboxc
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_wsb
    run_sandbox_to_its_end stopped "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the sandbox wsb started is stopped" { assert_sandbox_ended stopped; }
@test "the kit runs with wsb, which stops the sandbox, saying so" { assert_run_by_wsb; }
@test "run-in-sandbox.cmd exits with the run's status, 0" { assert_status_is_the_markers 0; }
@test "the report's rows all pass" { assert_sandbox_report /dev/null; }
@test "the command shows the suite's summary and names the results folder" { assert_summary_shown; }
@test "the run inside is elevated, and says what Smart App Control does" { assert_inside_said yes; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

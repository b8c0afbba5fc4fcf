#!/usr/bin/env bats
# Catches a run-in-sandbox.cmd that does not pass the suite's verdict on:
# every row runs in the sandbox, elevated, through Windows Sandbox's
# configuration file, and the command exits with the suite's status.
prefix=sandboxe
arguments=()
load ../scenario

setup_file() {
    stage_sandbox_host
    run_sandbox_to_its_end closed "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the sandbox runs to its end and is thrown away" { assert_sandbox_ended closed; }
@test "run-in-sandbox.cmd exits with the run's status, 0" { assert_status_is_the_markers 0; }
@test "the run inside is elevated, and says what Smart App Control does" { assert_inside_said yes; }
@test "the report's rows are skipped as kit-skips-sandbox.txt says" { assert_sandbox_report kit-skips-sandbox.txt; }
@test "the command shows the suite's summary and names the results folder" { assert_summary_shown; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

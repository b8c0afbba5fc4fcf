#!/usr/bin/env bats
# Catches a sandbox run that passes a launcher that is not one (a DLL, which
# Windows refuses to start): the suite fails in the sandbox, and so must the command.
prefix=sandbox
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
load ../scenario

setup_file() {
    stage_sandbox_host
    cp "$planted_library" "$folder/launcher.exe"
    run_sandbox_to_its_end closed "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the sandbox runs to its end and is thrown away" { assert_sandbox_ended closed; }
@test "run-in-sandbox.cmd exits with the run's status, not 0" { assert_status_is_the_markers non-zero; }
@test "the report names the rows kit-fails-not-a-launcher.txt lists as failed" {
    assert_sandbox_report /dev/null kit-fails-not-a-launcher.txt
}
@test "the command shows the suite's summary and names the results folder" { assert_summary_shown; }
@test "the run inside is elevated, and says what Smart App Control does" { assert_inside_said yes; }
@test "the kit's files are as they were" { assert_kit_files_kept; }

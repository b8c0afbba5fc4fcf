#!/usr/bin/env bats
# Catches rows that act on the launcher's key when another program made it
# once the run had begun its record (noting which keys are there): the rows
# must leave it as that program left it, skipping, and the run, its rows
# untested, must be no pass, ending with a status of its own whose verdict
# names the change and the rows it touched.
prefix=win32b
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*:PlacedLauncher.ExistingKey*')
load ../scenario

record_begun() { [ -e "$elevated_record" ]; }

setup_file() {
    stage_kit
    catch_the_run record_begun before_the_first_row stage_key "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    rm -rf "$folder"
}

@test "the key appears before the run's first row" { [ -n "$caught" ]; }
@test "the key is as the other program left it" {
    in_env reg query "$extras_key" /v 'Extension path' | grep -qF 'C:\before the run'
}
@test "run-tests.cmd exits 16, naming the key and every row it touched, and saying to run again" {
    assert_equal "$kit_status" 16
    assert_no_pass_for_a_change 'key-appeared: HKEY_CURRENT_USER\TORB_EXTENSION_PATH has appeared since the run started' \
        $(cut -f 1 "$kit_results/kit-skips-key-appeared.txt")
}
@test "the report lies beside the record, its rows skipped as kit-skips-key-appeared.txt says" {
    assert_elevated_report kit-skips-key-appeared.txt
}
@test "nothing of the run is left" {
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    assert_nothing_of_the_run_left
}

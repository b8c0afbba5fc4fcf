#!/usr/bin/env bats
# Catches a whole run that passes though another program made the
# launcher's key once the elevated run had begun its record: every row that
# starts the launcher skips for it, so the launcher was never tested. The
# run must be no pass, with its own status, its verdict naming the key and
# every row skipped for it.
prefix=win32b
load ../scenario

record_begun() { [ -e "$elevated_record" ]; }
# The rows the report shows skipped for the key, as GROUP.ROW, one a line.
rows_skipped_for_the_key() {
    xmllint --xpath '//testcase[skipped[contains(@message, "has appeared since the run started")]]' "$report" |
        grep -o '<testcase [^>]*>' | sed -E 's/.* name="([^"]*)".* classname="([^"]*)".*/\2.\1/'
}

setup_file() {
    stage_kit
    catch_the_run record_begun before_the_first_row stage_key "${run_tests[@]}"
    show_log
    take_report
}
teardown_file() {
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    rm -rf "$folder"
}

@test "the key appears before the run's first row" { [ -n "$caught" ]; }
@test "run-tests.cmd exits 16, neither a pass nor a failed row's status" { assert_equal "$kit_status" 16; }
@test "the verdict names the key and every row skipped for it, and says to run again" {
    local rows
    mapfile -t rows < <(rows_skipped_for_the_key)
    [ "${#rows[@]}" -gt 20 ] || fail "only ${#rows[@]} rows skipped for the key"
    assert_no_pass_for_a_change 'key-appeared: HKEY_CURRENT_USER\TORB_EXTENSION_PATH has appeared since the run started' \
        "${rows[@]}"
}
@test "nothing of the run is left" {
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    assert_nothing_of_the_run_left
}

#!/usr/bin/env bats
# Catches a --put-back that acts on a record cut short, as by a power cut
# while it was written (its last line, "end", never written), or a
# --set-aside-record that does not set it aside, saying what stays.
prefix=win32b
arguments=('--gtest_filter=PlacedLauncher.FallbackNameIsStarted*')
load ../scenario

setup_file() {
    stage_kit
    kill_the_suite_at a_row_holds_its_child a_row_holds_its_child "${run_tests[@]}" "${arguments[@]}"
    export record
    record=$(find "$drive_c" -path '*/launcher-tests-record/record.txt' -o -path "$elevated_record")
}
teardown_file() {
    remove_by_hand
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    rm -rf "$folder"
}

@test "the suite is killed while a row holds its child" { [ -n "$caught" ]; }
@test "the run leaves its record and its work folder" { assert_stopped_run_left; }
@test "the next run refuses, naming the stopped run's record" { assert_next_run_refuses; }
@test "--put-back refuses the record cut short, changing nothing" {
    sed -i '$d' "$record"
    cp "$record" "$dir/damaged-record.txt"
    in_kit --into "$dir/put-back.log" "${run_tests[@]}" --put-back
    [ "$kit_status" -ne 0 ]
    assert_log_says 'is not a whole record of a run' "$dir/put-back.log"
    cmp "$record" "$dir/damaged-record.txt"
    [ -n "$(find "$drive_c" -name 'launcher-tests-[0-9]*' -not -path "$folder/*")" ] ||
        fail "--put-back removed the work folder of a record it could not read"
}
@test "--set-aside-record sets it aside, saying what stays" {
    in_kit --into "$dir/set-aside.log" "${run_tests[@]}" --set-aside-record
    assert_equal "$kit_status" 0
    grep -q "Set the stopped run's record aside as .*; what it names stays as that run left it" "$dir/set-aside.log"
    grep -q '  the folder .*launcher-tests-[0-9]*, which the run made' "$dir/set-aside.log"
    [ ! -e "$record" ]
    assert_earlier_report_kept
}
@test "nothing of the run is left once put back by hand" {
    remove_by_hand
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    assert_nothing_of_the_run_left
}

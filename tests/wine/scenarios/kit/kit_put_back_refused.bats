#!/usr/bin/env bats
# Catches a run that, where the launcher's key refuses to be put back, passes
# or loses its record, or a --put-back that cannot finish the work once the
# key takes writes again: the key is there before the run, and refuses this
# user's writes once a row holds its launcher (one that hangs, holding the row).
prefix=win32b
user=limited
arguments=('--gtest_filter=CommandLines/*/NoArguments')
export LAUNCHER_TEST_HANG_GUARD_SECONDS=60
load ../scenario

setup_file() {
    stage_kit
    cp "$machine_in_use" "$folder/launcher.exe"
    stage_key
    start_in_kit "${run_tests[@]}" "${arguments[@]}"
    # Once a row has placed its launcher, the record being begun by then: the
    # value set as the launcher sets it, to the row's folder.
    row_launcher=""
    until [ -n "$row_launcher" ] || ! kill -0 "$run" 2>/dev/null; do
        sleep 0.2
        row_launcher=$(find "$drive_c" -path '*launcher-tests-[0-9]*/*.*/launcher.exe' | head -1)
    done
    row_folder=$(dirname "${row_launcher#"$drive_c/"}")
    in_env "$helper" refuse-key "C:\\${row_folder//\//\\}"
    export kit_status=0
    wait "$run" || kit_status=$?
    show_log
}
teardown_file() {
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    rm -rf "$folder"
}

@test "the run fails, saying what it could not put back, and keeps its record" {
    [ "$kit_status" -ne 0 ]
    assert_log_says 'the run did not put back all it changed: not put back: the value "Extension path"'
    [ -n "$(find "$drive_c" -path '*/launcher-tests-record/record.txt' -o -path "$elevated_record")" ]
}
@test "the next run refuses, naming the stopped run's record" {
    in_env "$helper" open-key
    assert_next_run_refuses
}
@test "--put-back puts the value back as it was before the run, and finishes the work" {
    in_kit --into "$dir/put-back.log" "${run_tests[@]}" --put-back
    assert_equal "$kit_status" 0
    assert_log_says 'Put back all the stopped run changed, and removed its work folder' "$dir/put-back.log"
    assert_earlier_report_kept
    in_env reg query "$extras_key" /v 'Extension path' | grep -qF 'C:\before the run'
}
@test "nothing of the run is left" {
    in_env reg delete "$extras_key" /f >/dev/null
    assert_nothing_of_the_run_left
}

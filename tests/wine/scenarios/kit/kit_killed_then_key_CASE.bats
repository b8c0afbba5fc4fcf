#!/usr/bin/env bats
# Catches a --put-back that acts on the launcher's key, which the killed run
# made, other than as itself and while it holds only what rows write: filled
# by another program with a value of its own, or replaced by a symbolic link
# to another key that lets nobody read it, it is left as it is, named.
prefix=win32b
cases=(filled linked)
arguments=('--gtest_filter=PlacedLauncher.FallbackNameIsStarted*')
load ../scenario

setup_file() {
    stage_kit
    kill_the_suite_at a_row_holds_its_child a_row_holds_its_child "${run_tests[@]}" "${arguments[@]}"
}
teardown_file() {
    kill -KILL $(prefix_pids machine_in_use.exe) 2>/dev/null || true
    remove_by_hand
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    rm -rf "$folder"
}

@test "the suite is killed while a row holds its child" { [ -n "$caught" ]; }
@test "the run leaves its record and its work folder" { assert_stopped_run_left; }
@test "the next run refuses, naming the stopped run's record" { assert_next_run_refuses; }
@test "--put-back leaves the $CASE key as it is, saying why, and fails" {
    # Another program has the key by now. A program kept running keeps the
    # Wine server, and with it the keys' access lists, which Wine keeps only while it runs.
    place_helper
    in_env "$helper" keep-running </dev/null >/dev/null 2>&1 3>&- 4>&- &
    case $CASE in
        filled) in_env "$helper" fill-key
                left='it holds the value "Installed by", which is not as a row leaves it, so it is left alone' ;;
        linked) in_env "$helper" link-key
                left='it cannot be opened as itself (error 5), so it cannot be told from a link to another key' ;;
    esac
    in_kit --into "$dir/put-back.log" "${run_tests[@]}" --put-back
    show_log "$dir/put-back.log"
    [ "$kit_status" -ne 0 ]
    assert_log_says "the key HKEY_CURRENT_USER\TORB_EXTENSION_PATH, which the run made: $left" "$dir/put-back.log"
    case $CASE in
        filled) in_env reg query "$extras_key" /v 'Installed by' >/dev/null ;;
        linked) in_env reg query 'HKCU\Software\Link target' /v kept >/dev/null ||
                    fail "--put-back removed the key the link leads to"
                in_env "$helper" unlink-key || fail "--put-back removed the link" ;;
    esac
}
@test "--set-aside-record sets the record aside" {
    kill -KILL $(prefix_pids machine_in_use.exe) 2>/dev/null || true
    in_kit --into "$dir/set-aside.log" "${run_tests[@]}" --set-aside-record
    assert_equal "$kit_status" 0
    assert_earlier_report_kept
}
@test "nothing of the run is left once put back by hand" {
    remove_by_hand
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    assert_nothing_of_the_run_left
}

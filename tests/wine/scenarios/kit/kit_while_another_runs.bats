#!/usr/bin/env bats
# Catches a second run that, while a first goes on (a copy of the kit whose
# launcher hangs), takes the first one's work folder for a stopped run's, or
# changes anything, not even an earlier report.
prefix=win32c
user=limited
load ../scenario
first=$drive_c/first-run

# The first run, which a launcher that hangs keeps going, held in its work
# folder once it has said where it works: its suite, not a program it is
# starting, so that nothing else waits on what is held; the second run then runs whole.
first_run_going_on() {
    grep -q '^Working in ' "$log" && [[ $(cat "/proc/$looked_up_by/comm" 2>/dev/null) == launcher_tests* ]]
}
second_run() {
    find "$drive_c" -name 'launcher-tests-*' | sort >"$dir/work-folders.txt"
    echo "$earlier_report" >"$second/launcher-tests.xml"
    folder=$second in_kit --into "$dir/run.log" "${run_tests[@]}"
    export second_status=$kit_status
    find "$drive_c" -name 'launcher-tests-*' | sort >"$dir/work-folders-after.txt"
    folder=$second log=$dir/run.log show_log
}

setup_file() {
    stage_kit
    export second=$folder
    rm -rf "$first" && mkdir -p "$first" && (cd "$first" && cmake -E tar xf "$kit_zip")
    cp "$machine_in_use" "$first/launcher.exe"
    export LAUNCHER_TEST_HANG_GUARD_SECONDS=30
    folder=$first log=$dir/first-run.log catch_the_run first_run_going_on first_run_going_on second_run \
        "$helper" limited launcher_tests.exe '--gtest_filter=PlacedLauncher.NewKey*'
    unset LAUNCHER_TEST_HANG_GUARD_SECONDS
}
teardown_file() { rm -rf "$folder" "$first"; }

@test "the second run is made while the first goes on" { [ -n "$caught" ]; }
@test "the second run exits non-zero, saying another goes on" {
    [ "$second_status" -ne 0 ]
    assert_log_says 'Another run of these tests is going on'
}
@test "the second run changes neither the work folders nor an earlier report" {
    assert_equal "$(cat "$dir/work-folders-after.txt")" "$(cat "$dir/work-folders.txt")"
    assert_earlier_report_kept
}
@test "nothing of either run is left once the first has ended" { assert_nothing_of_the_run_left; }

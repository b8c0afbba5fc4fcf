#!/usr/bin/env bats
# Catches a second run that, while a first goes on (a copy of the kit whose
# launcher hangs), takes the first one's work folder for a stopped run's, or
# changes anything, not even an earlier report.
prefix=win32
user=limited
load ../scenario
first=$drive_c/first-run

setup_file() {
    stage_kit
    rm -rf "$first" && mkdir -p "$first" && (cd "$first" && cmake -E tar xf "$kit_zip")
    cp "$machine_in_use" "$first/launcher.exe"
    (cd "$first" && LAUNCHER_TEST_HANG_GUARD_SECONDS=30 "$wine_env" run "$dir" "$helper" limited launcher_tests.exe \
        '--gtest_filter=PlacedLauncher.NewKey*' </dev/null >"$dir/first-run.log" 2>&1 3>&- 4>&-) 3>&- 4>&- &
    export first_run=$!
    for ((waited = 0; waited < 120; waited++)); do
        grep -q '^Working in ' "$dir/first-run.log" 2>/dev/null && break
        sleep 1
    done
    find "$drive_c" -name 'launcher-tests-*' | sort >"$dir/work-folders.txt"
    echo "$earlier_report" >"$folder/launcher-tests.xml"
    in_kit "${run_tests[@]}"
    show_log
}
teardown_file() {
    wait "$first_run" || true
    rm -rf "$folder" "$first"
}

@test "the second run exits non-zero, saying another goes on" {
    [ "$kit_status" -ne 0 ]
    assert_log_says 'Another run of these tests is going on'
}
@test "the second run changes neither the work folders nor an earlier report" {
    assert_equal "$(find "$drive_c" -name 'launcher-tests-*' | sort)" "$(cat "$dir/work-folders.txt")"
    assert_earlier_report_kept
}
@test "nothing of either run is left once the first has ended" {
    while kill -0 "$first_run" 2>/dev/null; do sleep 0.2; done
    assert_nothing_of_the_run_left
}

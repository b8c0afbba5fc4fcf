#!/usr/bin/env bats
# Catches a run, not elevated, that loses its report where it may not write
# it (a folder named launcher-tests.xml in the way): it must write it in TEMP
# and say so.
prefix=win32
user=limited
arguments=('--gtest_filter=ThisMachine.*')
load ../scenario

setup_file() {
    stage_kit
    mkdir "$folder/launcher-tests.xml"
    in_kit "$helper" limited launcher_tests.exe "--gtest_output=xml:C:\\$(basename "$folder")\\launcher-tests.xml" \
        "${arguments[@]}"
    show_log
    # TEMP as Wine names it (C:\users\NAME\Temp in Wine 8, ...\AppData\Local\Temp in Wine 10).
    export fallback
    fallback=$(in_env cmd /c 'echo %TEMP%' </dev/null | tr -d '\r' | sed 's|^[Cc]:||; s|\\|/|g')
    fallback=$drive_c$fallback/launcher-tests.xml
}
teardown_file() { rm -rf "$folder" "$fallback"; }

@test "the report is written in TEMP, and the run says so" {
    grep -q '<testsuites ' "$fallback" || fail "no JUnit XML in TEMP, at $fallback"
    assert_log_says 'JUnit XML: C:\users\'
}
@test "nothing of the run is left" {
    rm -f "$fallback"
    assert_nothing_of_the_run_left
}

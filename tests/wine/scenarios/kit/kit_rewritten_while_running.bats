#!/usr/bin/env bats
# Catches a run-tests.cmd that reads what it does after the suite's start
# only as it goes: once the suite runs, another program writes over its text
# after the line that starts it, in place; what it wrote must not run, and
# run-tests.cmd must end as the suite's run says.
prefix=win32b
arguments=('--gtest_filter=CommandLines/*/NoArguments')
load ../scenario

setup_file() {
    stage_kit
    start_in_kit "${run_tests[@]}" "${arguments[@]}"
    until [ -n "$(suite_pids)" ] || ! kill -0 "$run" 2>/dev/null; do sleep 0.1; done
    # Byte for byte as long as what it replaces, so cmd finds its place in the file as before.
    script=$folder/run-tests.cmd
    after=$(grep -bo 'launcher_tests.exe" %\* "%output%"'$'\r' "$script" | cut -d: -f1)
    after=$((after + $(grep -o 'launcher_tests.exe" %\* "%output%"'$'\r' "$script" | wc -c)))
    overwrite=$'\r\necho rewritten>"%~dp0rewritten.txt"\r\nexit /b 0\r\n'
    padding=$(($(stat -c %s "$script") - after - ${#overwrite}))
    { printf '%s' "$overwrite"; printf 'rem%*s\r\n' "$((padding - 5))" ''; } |
        dd of="$script" bs=1 seek="$after" conv=notrunc status=none
    export written_in_place=""
    [ "$(stat -c %s "$script")" -ne $((after + padding + ${#overwrite})) ] || written_in_place=1
    export kit_status=0
    wait "$run" || kit_status=$?
    export suite_over=1
    [ -z "$(suite_pids)" ] || suite_over=""
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd is written over in place while the suite runs" { [ -n "$written_in_place" ]; }
@test "what was written into it does not run" { [ ! -e "$folder/rewritten.txt" ]; }
@test "run-tests.cmd ends with the suite's run, and exits 0" {
    [ -n "$suite_over" ]
    assert_equal "$kit_status" 0
}
@test "the report lies beside the record, no row skipped" { assert_elevated_report /dev/null; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

#!/usr/bin/env bats
# Catches a kit that passes a launcher that is not one, here one that hangs
# (machine_in_use.exe as launcher.exe), even started unattended as a
# management tool starts it; or that ends a program it did not start: another
# program named launcher.exe runs throughout and must run on. Not elevated:
# elevated, the run starts no program of the kit's but the ones built.
prefix=win32
user=limited
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
export LAUNCHER_TEST_HANG_GUARD_SECONDS=15
load ../scenario

# The other launcher.exe's processes, by the file they have mapped.
bystander() {
    local process
    for process in $(prefix_processes); do
        grep -qF /bystander/launcher.exe "/proc/$process/maps" 2>/dev/null && echo "$process"
    done
    return 0
}

setup_file() {
    stage_kit
    cp "$machine_in_use" "$folder/launcher.exe"
    mkdir -p "$drive_c/bystander" && cp "$machine_in_use" "$drive_c/bystander/launcher.exe"
    in_env 'C:\bystander\launcher.exe' </dev/null >/dev/null 2>&1 3>&- 4>&- &
    for ((waited = 0; waited < 300; waited++)); do
        [ -z "$(bystander)" ] || break
        sleep 0.2
    done
    started_as unattended
    in_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() {
    kill -KILL $(bystander) 2>/dev/null || true
    rm -rf "$folder" "$drive_c/bystander"
}

@test "run-tests.cmd exits non-zero, waiting for no key" {
    [ "$kit_status" -ne 0 ]
    refute_log_says 'Press any key'
}
@test "the rows after the first say why they did not run" {
    assert_log_says "not run: an earlier row's launcher started no child within the hang guard"
}
@test "the report names the rows kit-fails-not-a-launcher.txt lists as failed" {
    assert_report /dev/null kit-fails-not-a-launcher.txt
}
@test "the other launcher.exe, which the run did not start, runs on" { [ -n "$(bystander)" ]; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

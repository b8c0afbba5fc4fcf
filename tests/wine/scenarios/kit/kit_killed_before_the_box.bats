#!/usr/bin/env bats
# Catches a kit that, killed as a row's launcher shows a box nobody will
# click, leaves anything of its run running, or cannot put the machine back.
prefix=win32b
arguments=('--gtest_filter=PlacedLauncher.RefusedKey*')
load ../scenario

# The row's launcher shows its box on the display, which the suite would
# dismiss as soon as it has found it and looked for the child's received.txt.
# Held at a look for that file while the row's launcher runs, the suite
# cannot dismiss the box, which the launcher then shows or ends without.
box_shown() { DISPLAY=:$(cat "$dir/display") xwininfo -root -tree 2>/dev/null | grep -qF '"Error": ("launcher.exe"'; }
box_coming() {
    local waited
    [[ $looked_up == */launcher-tests-[0-9]*/*/received.txt ]] || return 1
    for ((waited = 0; waited < 600; waited++)); do
        box_shown && return 0
        [ -n "$(prefix_pids launcher.exe)" ] || return 1
        sleep 0.1
    done
    return 1
}

setup_file() {
    stage_kit
    kill_the_suite_at box_coming box_shown "${run_tests[@]}" "${arguments[@]}"
}
teardown_file() { rm -rf "$folder"; }

@test "the suite is killed while its launcher shows the box" { [ -n "$caught" ]; }
@test "nothing of the run is left running" { assert_equal "$(running_of_the_run)" ""; }
@test "the run leaves its record and its work folder" { assert_stopped_run_left; }
@test "the next run refuses, naming the stopped run's record" { assert_next_run_refuses; }
@test "--put-back puts back all the stopped run changed" { assert_put_back; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

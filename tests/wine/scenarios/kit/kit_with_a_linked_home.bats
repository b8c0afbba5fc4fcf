#!/usr/bin/env bats
# Catches an elevated run that works in its runs' folder when someone else
# made it a link to another folder: it must refuse it, writing nothing where it leads.
prefix=win32b
load ../scenario

setup_file() {
    stage_kit
    mkdir -p "$drive_c/elsewhere" && ln -s ../elsewhere "$home"
    in_kit "${run_tests[@]}"
    show_log
}
teardown_file() { rm -rf "$folder" "$home" "$drive_c/elsewhere"; }

@test "run-tests.cmd exits non-zero, saying the folder is a link" {
    [ "$kit_status" -ne 0 ]
    assert_log_says "launcher-tests-elevated is not a folder a run made: it is a link"
}
@test "nothing is written where the link leads" { assert_equal "$(ls -A "$drive_c/elsewhere")" ""; }
@test "nothing of the run is left" {
    rm -rf "$home" "$drive_c/elsewhere"
    assert_nothing_of_the_run_left
}

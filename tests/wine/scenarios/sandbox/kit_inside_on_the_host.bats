#!/usr/bin/env bats
# Catches a sandbox_runner.exe --inside, the sandbox's logon command, that
# runs on the host: it must refuse, and run and write nothing.
prefix=sandbox
load ../scenario

setup_file() {
    stage_sandbox_host
    mkdir -p "$drive_c/inside-results"
    run_sandbox "$helper" limited "C:\\$(basename "$folder")\\sandbox_runner.exe" --inside 'C:\inside-results'
}
teardown_file() { remove_sandbox_host; }

@test "it exits 10, saying this is no sandbox" {
    assert_equal "$kit_status" 10
    assert_log_says "--inside is the sandbox's logon command, and this is no sandbox"
}
@test "nothing is started or written" {
    assert_no_sandbox_started
    assert_equal "$(ls -A "$drive_c/inside-results")" ""
}
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

#!/usr/bin/env bats
# Catches a sandbox run that, on a Windows without Windows Sandbox, starts or
# makes anything, or does not say which Windows have it.
prefix=sandbox
load ../scenario

setup_file() {
    stage_sandbox_host
    rm "$stand_in"
    run_sandbox "${run_in_sandbox[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the command exits 3, saying Windows Sandbox is not here" {
    assert_equal "$kit_status" 3
    assert_log_says "Windows Sandbox is not on this machine"
}
@test "nothing is started or made" { assert_no_sandbox_started; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

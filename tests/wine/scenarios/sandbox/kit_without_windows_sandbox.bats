#!/usr/bin/env bats
# Catches a sandbox run that, on a Windows without Windows Sandbox, starts or
# makes anything, or does not say which Windows have it, or whose status is
# an ERRORLEVEL some program set for the user (as setx does), not its own.
prefix=sandbox
load ../scenario

setup_file() {
    stage_sandbox_host
    rm "$stand_in"
    set_for_the_user ERRORLEVEL 0
    run_sandbox "${run_in_sandbox[@]}"
}
teardown_file() {
    unset_for_the_user ERRORLEVEL
    remove_sandbox_host
}

@test "the command exits 3, saying Windows Sandbox is not here" {
    assert_equal "$kit_status" 3
    assert_log_says "Windows Sandbox is not on this machine"
}
@test "nothing is started or made" { assert_no_sandbox_started; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

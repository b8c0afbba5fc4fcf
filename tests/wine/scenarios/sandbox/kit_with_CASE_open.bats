#!/usr/bin/env bats
# Catches a sandbox run that starts a second sandbox beside an open one (a
# program named as a sandbox's process, of Windows 10 or of 11 24H2; only
# one may run at a time), rather than say so and make nothing.
prefix=sandbox
cases=(WindowsSandboxClient WindowsSandboxServer)
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_an_open_sandbox "$CASE.exe"
    run_sandbox "${run_in_sandbox[@]}"
}
teardown_file() {
    end_the_hosts_programs
    remove_sandbox_host
}

@test "the command exits 4, saying a sandbox is open" {
    assert_equal "$kit_status" 4
    assert_log_says "A Windows Sandbox is open already"
}
@test "nothing is started or made" { assert_no_sandbox_started; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

#!/usr/bin/env bats
# Catches a sandbox run that, where wsb is there but wsb list answers what no
# reader knows, falls back on process names: with a sandbox's process
# running, it must still say it cannot read wsb list, starting and making nothing.
prefix=sandbox
export STAND_IN_LIST_SAYS="Environments: none"
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_wsb
    stage_an_open_sandbox WindowsSandboxClient.exe
    run_sandbox "${run_in_sandbox[@]}"
}
teardown_file() {
    end_the_hosts_programs
    remove_sandbox_host
}

@test "the command exits 6, saying it cannot read wsb list" {
    assert_equal "$kit_status" 6
    assert_log_says "wsb list answered \"$STAND_IN_LIST_SAYS\", which this does not read, so it cannot tell whether a sandbox runs"
}
@test "nothing is started or made" { assert_no_sandbox_started; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

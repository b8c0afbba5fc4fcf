#!/usr/bin/env bats
# Catches a sandbox run that, where wsb is there but wsb list answers what no
# reader knows, guesses what runs: it must say so, starting and making nothing.
prefix=sandbox
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
export STAND_IN_LIST_SAYS="Environments: none"
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_wsb
    run_sandbox "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the command exits 6, saying it cannot read wsb list" {
    assert_equal "$kit_status" 6
    assert_log_says "wsb list answered \"$STAND_IN_LIST_SAYS\", which this does not read, so it cannot tell whether a sandbox runs"
}
@test "nothing is started or made" { assert_no_sandbox_started; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

#!/usr/bin/env bats
# Catches a sandbox run that leaves running a sandbox wsb start made but
# answered what no reader knows of, or starts another way beside it.
prefix=sandboxb
arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*')
export STAND_IN_START_SAYS='{"Sandbox":{"State":"Starting"}}'
load ../scenario

setup_file() {
    stage_sandbox_host
    stage_wsb
    run_sandbox "${run_in_sandbox[@]}" "${arguments[@]}"
}
teardown_file() { remove_sandbox_host; }

@test "the command exits 6, saying wsb start gave no id" {
    assert_equal "$kit_status" 6
    assert_log_says "wsb start answered \"$STAND_IN_START_SAYS\" with status 0, not the sandbox's id"
}
@test "the sandbox wsb start made is stopped" { stand_in_said '^stopped$'; }
@test "nothing else is started, and no results folder left" {
    ! stand_in_said '^WindowsSandbox\.exe ' || fail "WindowsSandbox.exe was started, though wsb is there"
    assert_equal "$(results_folders)" ""
}
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

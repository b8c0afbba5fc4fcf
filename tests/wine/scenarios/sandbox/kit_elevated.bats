#!/usr/bin/env bats
# Catches a sandbox run that goes on elevated, which the sandbox does not
# need, and where its results would lie where the user's programs may write:
# it must stop before anything starts, saying why.
prefix=sandbox
load ../scenario

setup_file() {
    stage_sandbox_host
    run_sandbox "$helper" elevated cmd /c run-in-sandbox.cmd
}
teardown_file() { remove_sandbox_host; }

@test "the command exits 14, saying the sandbox needs no elevation" {
    assert_equal "$kit_status" 14
    assert_log_says "Windows Sandbox needs no elevation, and the run inside it is elevated whatever this prompt is"
}
@test "nothing is started or made" { assert_no_sandbox_started; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

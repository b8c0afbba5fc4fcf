#!/usr/bin/env bats
# Catches a configuration a sandbox cannot take for a kit at the root of a
# drive: K:\ must be mapped where a sandbox shows it. The sandbox never runs
# the logon command.
prefix=sandboxb
export STAND_IN_NO_LOGON=1
load ../scenario
root_drive=$dir/prefix/dosdevices/k:

setup_file() {
    stage_sandbox_host
    ln -s "$folder" "$root_drive"
    run_sandbox "$helper" limited cmd /c 'K:\run-in-sandbox.cmd'
}
teardown_file() {
    rm -f "$root_drive"
    remove_sandbox_host
}

@test "the command exits 8, the sandbox closed before the run ended" {
    assert_equal "$kit_status" 8
    assert_log_says "Windows Sandbox closed before the kit's run in it ended"
}
@test "the stand-in takes the configuration, mapping K:\\ where a sandbox shows it" {
    assert_sandbox_closed_without_results
    grep -qxF 'would map K:\ to C:\Users\WDAGUtilityAccount\Desktop\K' "$STAND_IN_REPORT"
}
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

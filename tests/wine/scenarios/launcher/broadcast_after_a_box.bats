#!/usr/bin/env bats
# Catches a launcher that, waiting for its child after an error box, holds
# up a program that broadcasts a message: a window of its thread left
# behind by the box, which nobody services while it waits, would hold a
# SendMessage to every top-level window. The child lists the launcher's
# windows and broadcasts with SMTO_BLOCK while the launcher waits for it.
prefix="win32 win64"
kit_folder=Torb
load ../scenario

setup_file() {
    rm -rf "$folder" && mkdir -p "$folder"
    cp "$BUILD/launcher.exe" "$BUILD/broadcast_after_box.exe" "$folder/"
    cp "$BUILD/broadcast_after_box.exe" "$folder/ovd-temp-pak-wx905.exe"
    in_env "$BUILD/refuse_extras_key.exe"
    in_kit broadcast_after_box.exe
    # What was seen, for the log (under Wine 8: no window at all).
    cat "$folder/windows-seen.txt" >&3 || true
}
teardown_file() {
    in_env "$BUILD/broadcast_after_box.exe" remove-key
    rm -rf "$folder"
}

@test "the launcher showed its box, and ended with 0 once it was dismissed and its child had ended" {
    assert_equal "$kit_status" 0
}
@test "its child, started after the box, saw the launcher's windows" { [ -f "$folder/windows-seen.txt" ]; }
# A broadcast reaches every top-level window, so each must answer; the
# broadcast's own result tells nothing of one window timing out.
@test "every top-level window of the launcher answers a message while it waits" {
    [ -f "$folder/windows-seen.txt" ] || fail "the child wrote down no windows"
    run grep -F 'does not answer' "$folder/windows-seen.txt"
    assert_failure
}

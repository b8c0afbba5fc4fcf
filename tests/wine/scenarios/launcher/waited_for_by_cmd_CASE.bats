#!/usr/bin/env bats
# Catches a launcher whose status a script cannot have: cmd waits for it
# when started by start "" /wait, and from a batch file without start, and
# takes its exit status: 0 once its child has ended, 1 where none started.
prefix=win32
cases=(with_its_child without_a_child)
kit_folder=Torb
load ../scenario

setup_file() {
    rm -rf "$folder" && mkdir -p "$folder"
    cp "$BUILD/launcher.exe" "$folder/"
    [ "$CASE" = without_a_child ] || cp "$BUILD/recording_child.exe" "$folder/ovd-temp-pak-wx905.exe"
    printf '@launcher.exe\r\n@echo status without start: %%errorlevel%%\r\n' >"$folder/waits.cmd"
    export status_expected=0
    [ "$CASE" = with_its_child ] || status_expected=1
}
teardown_file() {
    in_env reg delete "$extras_key" /f >/dev/null 2>&1 || true
    rm -rf "$folder"
}

@test "cmd /c start \"\" /wait launcher.exe exits with the launcher's status" {
    rm -f "$folder/received.txt"
    in_kit cmd /c start "" /wait launcher.exe
    assert_equal "$kit_status" "$status_expected"
    if [ "$CASE" = with_its_child ]; then [ -f "$folder/received.txt" ] || fail "the child did not run"; fi
}
@test "a batch file waits for it without start, and has its status in %errorlevel%" {
    in_kit cmd /c waits.cmd
    show_log
    assert_log_says "status without start: $status_expected"
}

#!/usr/bin/env bats
# Catches a sandbox run that starts a sandbox which cannot be given the kit:
# on a UNC path, in a folder whose name holds a % (the host half started as
# run-in-sandbox.cmd starts it, since Wine's cmd drops a % from %~dp0), or
# where group policy forbids mapped folders or writes to them. It must say
# why, starting and making nothing. (Wine takes a drive's type from the Unix
# file system under it, so a network drive is not staged here.)
prefix=sandbox
cases=(unc percent no-mapping no-writing)
[ "$CASE" != percent ] || kit_folder="Kit & Co's 100% (ü) é!"
export LAUNCHER_SANDBOX_START_MINUTES=1 LAUNCHER_SANDBOX_WAIT_MINUTES=3
load ../scenario
unc_share=$dir/prefix/dosdevices/unc/stand-in-server
policy_key='HKLM\SOFTWARE\Policies\Microsoft\Windows\Sandbox'

setup_file() {
    stage_sandbox_host
    case $CASE in
        unc)
            mkdir -p "$unc_share" && ln -s "$folder" "$unc_share/kit share"
            command=('\\stand-in-server\kit share\sandbox_runner.exe') saying='is a network path' ;;
        percent)
            command=("C:\\$(basename "$folder")\\sandbox_runner.exe") saying='holds a %, which the sandbox reads as the start of' ;;
        no-mapping | no-writing)
            policy=AllowMappedFolders
            [ "$CASE" = no-mapping ] || policy=AllowWriteToMappedFolders
            in_env reg add "$policy_key" /v "$policy" /t REG_DWORD /d 0 /f >/dev/null
            command=(cmd /c run-in-sandbox.cmd) saying="Group policy forbids it ($policy is 0" ;;
    esac
    export saying
    run_sandbox "$helper" limited "${command[@]}"
}
teardown_file() {
    in_env reg delete "$policy_key" /f >/dev/null 2>&1 || true
    rm -rf "$unc_share"
    remove_sandbox_host
}

@test "the command exits 12, saying why the kit cannot be given to a sandbox" {
    assert_equal "$kit_status" 12
    assert_log_says "$saying"
}
@test "nothing is started or made" { assert_no_sandbox_started; }
@test "the kit's folder is as it was" { assert_the_kits_folder_kept; }

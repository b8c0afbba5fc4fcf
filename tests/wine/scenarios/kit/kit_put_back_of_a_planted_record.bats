#!/usr/bin/env bats
# Catches a --put-back that acts on a record another program wrote: well
# formed, with the file's true hash, naming a folder, a file and a key of
# that program's own, and what only a check of each entry's place tells from
# a run's (folders of a run's name in a public folder, one level below where
# runs work, and by a relative path; a user's installed program of the
# fallback name). Not elevated, it must say the record needs elevation;
# elevated, refuse it, naming each; and all stays.
prefix=win32b
load ../scenario
planted_places=("$drive_c/planted-folder" "$drive_c/users/Public/launcher-tests-5"
                "$home/launcher-tests-3/launcher-tests-4" "$folder/launcher-tests-7" "$drive_c/planted-program")

setup_file() {
    stage_kit
    place_helper
    mkdir -p "${planted_places[@]}"
    cp "$machine_in_use" "$drive_c/planted-file.exe"
    cp "$machine_in_use" "$drive_c/planted-program/pakwx905.EXE"
    in_env reg add 'HKCU\Planted' /v kept /d yes /f >/dev/null
    hash=$(sha256sum <"$machine_in_use" | cut -d' ' -f1)
    printf '%s\r\n' 'launcher-tests record 1' 'folder	C:\planted-folder' "file	C:\\planted-file.exe	$hash" \
        'absent-key	Planted' 'folder	C:\users\Public\launcher-tests-5' \
        'folder	C:\ProgramData\launcher-tests-elevated\launcher-tests-3\launcher-tests-4' 'folder	launcher-tests-7' \
        "file	C:\\planted-program\\pakwx905.EXE	$hash" end >"$elevated_record"
    cp "$elevated_record" "$dir/planted-record.txt"
    in_kit "$helper" limited cmd /c run-tests.cmd --put-back
    show_log
    in_kit --into "$dir/put-back.log" "${run_tests[@]}" --put-back
    export elevated_status=$kit_status
    show_log "$dir/put-back.log"
}
teardown_file() {
    in_env reg delete 'HKCU\Planted' /f >/dev/null 2>&1 || true
    rm -rf "$folder" "$home" "$drive_c/planted-"* "$drive_c/users/Public/launcher-tests-5"
}

@test "not elevated, --put-back says the record needs elevation" {
    [ "$kit_status" -ne 0 ]
    assert_log_says 'The stopped run was elevated: put it back'
}
@test "elevated, --put-back refuses the record, naming each entry that is no run's" {
    [ "$elevated_status" -ne 0 ]
    assert_log_says 'names what no run of these tests changes, so nothing was put back' "$dir/put-back.log"
    for named in 'the folder C:\planted-folder' 'the file C:\planted-file.exe' 'the key HKEY_CURRENT_USER\Planted' \
                 'the folder C:\users\Public\launcher-tests-5' 'the folder launcher-tests-7' \
                 'the folder C:\ProgramData\launcher-tests-elevated\launcher-tests-3\launcher-tests-4' \
                 'the file C:\planted-program\pakwx905.EXE'; do
        assert_log_says "$named" "$dir/put-back.log"
    done
}
@test "all the record names stays, the record too" {
    for place in "${planted_places[@]}" "$drive_c/planted-file.exe" "$drive_c/planted-program/pakwx905.EXE"; do
        [ -e "$place" ] || fail "--put-back removed ${place#"$drive_c/"}, which is no run's"
    done
    in_env reg query 'HKCU\Planted' /v kept >/dev/null || fail "--put-back removed a key that is no run's"
    cmp "$elevated_record" "$dir/planted-record.txt"
}
@test "nothing of a run is left once the planted places are gone" {
    rm -rf "$home" "$drive_c/planted-"* "$drive_c/users/Public/launcher-tests-5" "$folder/launcher-tests-7"
    assert_nothing_of_the_run_left
}

#!/usr/bin/env bats
# Catches a kit that changes what it did not make on a machine in use
# (machine-in-use.sh stages it: the launcher's key with its access list,
# an installation, programs of the child's names, another program's box, TEMP
# below a long Greek user name), its files read-only beside a stale
# read-only report, with delayed expansion on, started as a task with
# nobody logged on starts it (no console window): the run passes, waiting
# for no key, and the machine is as it was.
name=kit
prefix=in_use
arguments=()
load ../scenario

# The run's work folder made, in the elevated runs' folder; it is noted
# there, with its access list, while the run is held.
work_folder_made() { compgen -G "$drive_c/ProgramData/launcher-tests-elevated/launcher-tests-*/" >/dev/null; }
note_the_work_folder() { "$tools/machine-in-use.sh" note-work-folders "$dir"; }

setup_file() {
    # Its programs run on after it, so they hold no pipe of the checks'.
    "$tools/machine-in-use.sh" stage "$dir" "$BUILD" </dev/null >"$dir/stage.log" 2>&1 3>&- 4>&-
    stage_kit
    stage_planted_library
    echo stale >"$folder/launcher-tests.xml"
    find "$folder" -type f -exec chmod a-w {} +  # what Wine shows as read-only
    catch_the_run work_folder_made work_folder_made note_the_work_folder \
        "$helper" elevated cmd /v:on /c run-tests.cmd "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "run-tests.cmd exits 0, waiting for no key" {
    assert_equal "$kit_status" 0
    refute_log_says 'Press any key'
}
@test "the report lies beside the record, its rows skipped as kit-skips-in-use.txt says" {
    assert_elevated_report kit-skips-in-use.txt
}
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }
@test "the machine in use is as it was" { "$tools/machine-in-use.sh" check "$dir" "$(basename "$folder")"; }

#!/usr/bin/env bats
# Catches rows that start the kit's programs from the kit's folder rather
# than the run's own copies: once the run has copied them, another program
# puts machine_in_use.exe (a launcher that hangs) in place of every program
# the kit ships. In a 64-bit prefix too, where the rows that start the
# 64-bit programs run.
prefix="win32b win64"
case $LAUNCHER_TEST_PREFIX in
    win32) arguments=('--gtest_filter=CommandLines/*/NoArguments:PlacedLauncher.NewKey*:PlacedLauncher.RelocatedToAnotherBaseItRecords*') ;;
    win64) arguments=(--system-folders '--gtest_filter=Wow64.InProgramFilesX86*:SixtyFourBit/*') ;;
esac
load ../scenario

programs_copied() { compgen -G "$home/launcher-tests-*/programs/value_reader_x64.exe" >/dev/null; }
# Every program the kit ships for the suite to start or place.
kit_programs="launcher.exe launcher_system_codepage.exe recording_child.exe recording_child_x64.exe
              relocating_loader.exe value_reader_x64.exe"
swap_the_kit() {
    local program
    for program in $kit_programs; do
        cp "$machine_in_use" "$folder/$program"
    done
}

setup_file() {
    stage_kit
    catch_the_run programs_copied before_the_first_row swap_the_kit "${run_tests[@]}" "${arguments[@]}"
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "the kit is swapped before the run's first row" { [ -n "$caught" ]; }
@test "run-tests.cmd exits 0" { assert_equal "$kit_status" 0; }
@test "the report lies beside the record, no row skipped" { assert_elevated_report /dev/null; }
@test "nothing of the run is left, no program the suite did not place started" { assert_nothing_of_the_run_left; }

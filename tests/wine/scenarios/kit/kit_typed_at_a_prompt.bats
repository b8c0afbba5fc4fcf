#!/usr/bin/env bats
# Catches a run-tests.cmd that waits for a key at a prompt whose window
# stays: typed at an interactive cmd (a prompt started without /c, in a
# console window of its own, elevated), the script runs inside that cmd,
# so the console holds that cmd and the suite, as it does when Explorer
# opens the script; only the cmd's own command line, as Windows keeps it,
# tells them apart.
prefix=win32
load ../scenario

setup_file() {
    stage_kit
    in_kit "$helper" elevated "$helper" typed 'run-tests.cmd --gtest_filter=ThisMachine.*'
    show_log
    take_report
}
teardown_file() { rm -rf "$folder"; }

@test "the run ran at the prompt, every row that ran passing" { assert_log_says 'Every row that ran passed'; }
@test "run-tests.cmd does not wait for a key" { refute_log_says 'Press any key'; }
@test "nothing of the run is left" { assert_nothing_of_the_run_left; }

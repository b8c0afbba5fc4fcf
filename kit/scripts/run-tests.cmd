@echo off
rem Runs the launcher's integration suite on this machine, from the folder
rem this file is in, wherever that is; arguments go on to the suite
rem (--gtest_filter=..., --system-folders, --put-back, --set-aside-record:
rem see DEPLOY.txt). The suite decides what this machine can show and skips
rem the rest, saying why. Asks the suite for JUnit XML, which it writes in
rem the folder LAUNCHER_TEST_REPORT_FOLDER names, else beside itself, else
rem in the TEMP folder: the first that takes it. This script expands no
rem variable but its own folder and its arguments, as a value another
rem program set could end its quotes and run as a command: the suite reads
rem every setting itself. This script writes nothing anywhere. The suite
rem prints a line for each group, a total and its verdict, and the script
rem exits with its status, 0 only when rows ran and every row that ran passed.
rem Opened from Explorer or by "Run as administrator", its window closes at
rem the end: the suite then waits for a key, so the result can be read, unless
rem LAUNCHER_TEST_NO_PAUSE is set (for tools that start it that way with
rem nobody to press one). Started any other way (a prompt, a script, a build
rem server, a task run with nobody logged on) it never waits. Whatever delayed
rem expansion the registry sets, a "!" in a folder's name stays as it is.
setlocal EnableExtensions DisableDelayedExpansion
set "kit=%~dp0"
rem Opened from a zip, only this file is extracted: with no suite to tell
rem whether the window closes, it waits for a key.
if not exist "%kit%launcher_tests.exe" (
    echo launcher_tests.exe is not beside run-tests.cmd: extract the whole zip into a folder of its own first, and run run-tests.cmd there.
    if not defined LAUNCHER_TEST_NO_PAUSE pause
    exit /b 2
)
echo Testing launcher.exe in "%kit%"
rem cmd reads a batch file a line at a time as it runs it, but a block in
rem parentheses whole: so all it does from the suite's start to its own end
rem is read before the suite starts, and nothing written into this file
rem meanwhile is run. The suite's status becomes the script's own, never
rem read from the errorlevel variable, which a variable named ERRORLEVEL
rem would hide: the script ends (goto :eof) with it, as goto does not
rem change it.
(
    "%kit%launcher_tests.exe" %* --gtest_output=xml:
    goto :eof
)

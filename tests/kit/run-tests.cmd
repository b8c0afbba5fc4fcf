@echo off
rem Runs the launcher's integration suite on this machine, from the folder
rem this file is in, wherever that is; arguments go on to the suite
rem (--gtest_filter=..., --system-folders, --put-back, --set-aside-record:
rem see DEPLOY.txt). The suite decides what this
rem machine can show and skips the rest, saying why. Asks the suite for JUnit
rem XML, which it writes in the folder LAUNCHER_TEST_REPORT_FOLDER names, else
rem beside itself, else in %TEMP%: the first that takes it; it reads that
rem setting itself, as a value cmd expanded here could end its quotes and run
rem as a command. This script writes nothing anywhere. The suite prints a
rem line for each group, a total and its verdict, and the script exits with
rem its status, 0 only when rows ran and every row that ran passed. Whatever
rem delayed expansion the registry sets, a "!" in a folder's name stays as it is.
setlocal EnableExtensions DisableDelayedExpansion
set "kit=%~dp0"
call :when_to_wait_for_a_key
if not exist "%kit%launcher_tests.exe" (
    echo launcher_tests.exe is not beside run-tests.cmd: extract the whole zip into a folder of its own first, and run run-tests.cmd there.
    if defined wait_for_a_key pause
    exit /b 2
)
echo Testing launcher.exe in "%kit%"
rem cmd reads a batch file a line at a time as it runs it, but a block in
rem parentheses whole: so all it does from the suite's start to its own end
rem is read before the suite starts, and nothing written into this file
rem meanwhile is run. The suite's status becomes the script's own, never
rem read from %errorlevel%, which a variable named ERRORLEVEL would hide: the
rem script ends (goto :eof) with it, as neither if, pause nor goto changes it.
(
    "%kit%launcher_tests.exe" %* --gtest_output=xml:
    if defined wait_for_a_key pause
    goto :eof
)

rem Opened from Explorer, cmd runs this as %ComSpec% /c ""<this file>" ", and
rem by "Run as administrator" as %SystemRoot%\System32\cmd.exe /C "<this file>" ;
rem either way it closes its window at the end: only then wait for a key, so
rem the result can be read, unless LAUNCHER_TEST_NO_PAUSE is 1 (for tools that
rem start it in Explorer's form with nobody to press one). Started any other
rem way (a prompt, a script, a build server, cmd /c ""<this file>"" as Task
rem Scheduler does) it never waits. Quotes become # so that the texts compare
rem whatever they hold; a second pass takes the quote out of what Wine's cmd,
rem which has no %cmdcmdline%, leaves. Sets wait_for_a_key where it waits.
:when_to_wait_for_a_key
set "wait_for_a_key="
if "%LAUNCHER_TEST_NO_PAUSE%"=="1" exit /b
set "started_as=%cmdcmdline:"=#%"
set "started_as=%started_as:"=#%"
set "explorer=%ComSpec% /c ##%~f0# #"
set "elevated=%SystemRoot%\System32\cmd.exe /C #%~f0#"
if /i "%started_as%"=="%explorer%" set "wait_for_a_key=1"
if /i "%started_as%"=="%elevated%" set "wait_for_a_key=1"
if /i "%started_as%"=="%elevated% " set "wait_for_a_key=1"
exit /b

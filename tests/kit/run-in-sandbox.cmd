@echo off
rem Runs the launcher's integration suite in Windows Sandbox, a clean copy of
rem this Windows that is thrown away when it closes: every row runs there,
rem elevated ones included, and nothing on this machine is changed but a new
rem results folder beside this file (in %TEMP% where this folder takes no new
rem one). The sandbox sees only this folder, read-only, and that results
rem folder; it has no network, clipboard, printer, microphone or camera.
rem Uses the sandbox's own command line, wsb, where there is one.
rem Arguments go on to the suite. Prints the suite's summary and the results
rem folder, and exits with the suite's status: 0 only when every row that ran
rem passed. Statuses of its own: 3 no Windows Sandbox here, 4 a sandbox is
rem open already, 5 the run did not finish in time, 6 nothing could be started,
rem 7 no sandbox came up, 8 it closed without the run's status, 9 that status
rem could not be read, 11 a sandbox is open but never began the run, 12 the
rem kit's folder cannot be given to a sandbox (network, a %, or policy), 13
rem wsb exec answered but no status came, 14 run elevated, which the sandbox
rem does not need: run this from a prompt that is not elevated.
setlocal EnableExtensions DisableDelayedExpansion
set "kit=%~dp0"
call :when_to_wait_for_a_key
if not exist "%kit%sandbox_runner.exe" (
    echo sandbox_runner.exe is not beside run-in-sandbox.cmd: extract the whole zip into a folder of its own first, and run run-in-sandbox.cmd there.
    if defined wait_for_a_key pause
    exit /b 6
)
rem Read whole before the runner starts, as run-tests.cmd's; the runner's
rem status becomes the script's own, never read from %errorlevel%, which a
rem variable named ERRORLEVEL would hide: the script ends (goto :eof) with
rem it, as neither if, pause nor goto changes it.
(
    "%kit%sandbox_runner.exe" %*
    if defined wait_for_a_key pause
    goto :eof
)

rem Opened from Explorer or by "Run as administrator", wait for a key before
rem the window closes, unless LAUNCHER_TEST_NO_PAUSE is 1, as run-tests.cmd
rem does. Sets wait_for_a_key where it waits.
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

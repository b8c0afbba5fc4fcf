@echo off
rem Runs the launcher's integration suite in Windows Sandbox, a clean copy of
rem this Windows that is thrown away when it closes: every row runs there,
rem elevated ones included, and nothing on this machine is changed but a new
rem results folder beside this file (in the TEMP folder where this folder
rem takes no new one). The sandbox sees only this folder, read-only, and that
rem results folder; it has no network, clipboard, printer, microphone or
rem camera. Uses the sandbox's own command line, wsb, where there is one.
rem Arguments go on to the suite. Prints the suite's summary and the results
rem folder, and exits with the suite's status: 0 only when every row that ran
rem passed. Statuses of its own: 3 no Windows Sandbox here, 4 a sandbox is
rem open already, 5 the run did not finish in time, 6 nothing could be started,
rem 7 no sandbox came up, 8 it closed without the run's status, 9 that status
rem could not be read, 11 a sandbox is open but never began the run, 12 the
rem kit's folder cannot be given to a sandbox (network, a percent sign, or
rem policy), 13 wsb exec answered but no status came, 14 run elevated, or
rem where elevation cannot be read, which the sandbox does not need: run this
rem from a prompt that is not elevated, 15 a status the run's own word does
rem not back, which another program may have written, 16 (the suite's) rows
rem skipped for a change made during the run, 17 a sandbox that wsb does not
rem show stopped, which may still run. Expands no variable but
rem its own folder and its arguments, and waits for a key where its window
rem closes at the end, as run-tests.cmd does.
setlocal EnableExtensions DisableDelayedExpansion
set "kit=%~dp0"
if not exist "%kit%sandbox_runner.exe" (
    echo sandbox_runner.exe is not beside run-in-sandbox.cmd: extract the whole zip into a folder of its own first, and run run-in-sandbox.cmd there.
    if not defined LAUNCHER_TEST_NO_PAUSE pause
    exit /b 6
)
rem Read whole before the runner starts, as run-tests.cmd's; the runner's
rem status becomes the script's own, never read from the errorlevel
rem variable, which a variable named ERRORLEVEL would hide: the script ends
rem (goto :eof) with it, as goto does not change it.
(
    "%kit%sandbox_runner.exe" %*
    goto :eof
)

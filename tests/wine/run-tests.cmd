@echo off
rem Runs the launcher's integration suite on this machine, from the folder
rem this file is in, wherever that is; arguments go on to the suite
rem (--gtest_filter=..., --restore-registry). The suite decides what this
rem machine can show and skips the rest, saying why. Writes JUnit XML into the
rem folder LAUNCHER_TEST_REPORT_FOLDER names (with its trailing backslash), or
rem beside this file, or in %TEMP%: the first that takes a new file. Prints a line
rem for each group and a total, and exits 0 only when every row that ran
rem passed. Whatever delayed expansion the registry sets, a "!" in a folder's
rem name stays as it is.
setlocal EnableExtensions DisableDelayedExpansion
set "kit=%~dp0"
set "report="
set "folder=%LAUNCHER_TEST_REPORT_FOLDER%"
if defined folder call :choose_report
set "folder=%kit%"
if not defined report call :choose_report
for %%t in ("%TEMP%") do set "folder=%%~st\"
if not defined report call :choose_report
set "output="
if defined report set "output=--gtest_output=xml:%report%"

echo Testing launcher.exe in "%kit%"
"%kit%launcher_tests.exe" %* "%output%"
set "status=%errorlevel%"
if not defined report echo No JUnit XML: neither this folder nor TEMP takes a new file.
if defined report if exist "%report%" echo JUnit XML: "%report%"
if "%status%"=="0" (echo Every row that ran passed.) else (echo Not every row passed, or the suite did not run: see above.)

rem Opened from Explorer, cmd runs this as %ComSpec% /c ""<this file>" " and
rem closes its window at the end: only then wait for a key, so the result
rem can be read. Started any other way (a prompt, a script, a build server,
rem cmd /c ""<this file>"" as Task Scheduler does) it never waits. Quotes
rem become # so that the texts compare whatever they hold; a second pass
rem takes the quote out of what Wine's cmd, which has no %cmdcmdline%, leaves.
set "started_as=%cmdcmdline:"=#%"
set "started_as=%started_as:"=#%"
set "explorer=%ComSpec% /c ##%~f0# #"
if /i "%started_as%"=="%explorer%" pause
exit /b %status%

rem Sets report to launcher-tests.xml in %folder% where that folder takes a
rem new file, tried under a name no file has, and no earlier report stays in
rem the way, read-only or not.
:choose_report
set "probe=%folder%launcher-tests-%RANDOM%%RANDOM%.probe"
if exist "%probe%" goto choose_report
echo.>"%probe%" 2>nul
if not exist "%probe%" exit /b
del "%probe%"
del /f /q "%folder%launcher-tests.xml" 2>nul
if not exist "%folder%launcher-tests.xml" set "report=%folder%launcher-tests.xml"
exit /b

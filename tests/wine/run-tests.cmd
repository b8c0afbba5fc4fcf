@echo off
rem Runs the launcher's integration suite on this machine, from the folder
rem this file is in, wherever that is. The suite decides what this machine
rem can show and skips the rest, saying why. Writes JUnit XML beside this
rem file (in %TEMP% where this folder is read-only), prints a line for each
rem group and a total, and exits 0 only when every row that ran passed.
setlocal
set "kit=%~dp0"
set "report=%kit%launcher-tests.xml"
echo.>"%report%" 2>nul
if not exist "%report%" set "report=%TEMP%\launcher-tests.xml"
del "%report%" 2>nul

echo Testing launcher.exe in "%kit%"
echo JUnit XML: "%report%"
"%kit%launcher_tests.exe" "--gtest_output=xml:%report%"
set "status=%errorlevel%"
echo JUnit XML: "%report%"
if "%status%"=="0" (echo Every row that ran passed.) else (echo Some rows failed: see above, or the XML.)

rem Opened from Explorer, cmd runs this as cmd /c ""<this file>" " and closes
rem its window at the end: then wait for a key, so the result can be read.
rem Started any other way (a prompt, a script, a build server) it never waits.
set "started_as=%cmdcmdline%"
if not defined started_as goto :end
set "started_as=%started_as:""=EXPLORERQUOTES%"
set "started_as=%started_as:"=%"
if not "%started_as:/c EXPLORERQUOTES=%"=="%started_as%" pause
:end
exit /b %status%

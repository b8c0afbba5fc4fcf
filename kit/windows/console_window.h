// The end of a run in a console window of its own.
#pragma once

// Where this program's console window closes when it ends, its last lines
// unread (opened from Explorer or by "Run as administrator": no program
// but this one and the script that started it keeps the console, and it is
// on a screen), says so and waits for a key; unless
// LAUNCHER_TEST_NO_PAUSE is set (kit_settings.h), for tools that start it so with
// nobody there. Any other start (a prompt, a script, a build server, a task
// run with nobody logged on) has its own window or none, and never waits.
void WaitForAKeyWhereTheWindowCloses();

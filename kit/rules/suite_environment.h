// What the suite takes from its environment, which any program of the user
// may set for every later program, elevated ones too (setx): of GoogleTest's
// settings nothing, so that only the command line and the kit's own
// settings shape a run and its verdict.
#pragma once

#include <string>

// Takes out of this process's environment, and out of the C runtime's copy,
// which GoogleTest reads, every variable GoogleTest takes a setting or a
// file's name from (GTEST_*, TESTBRIDGE_*, TEST_PREMATURE_EXIT_FILE,
// XML_OUTPUT_FILE), found as GoogleTest finds them: by the 8-bit names of
// that copy, which the code page's best fit makes of look-alikes too (a
// full-width G). Then sets each of its flags, whose defaults it read from
// them before wmain, back to GoogleTest's own default. Before
// InitGoogleTest, which then reads the command line alone. Returns their
// names, sorted, ", " between, a look-alike with the name it was set as;
// empty where none was set.
std::string ForgetGoogleTestsEnvironment();

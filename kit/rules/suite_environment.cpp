// GoogleTest's settings from the command line alone.
#include "rules/suite_environment.h"

#include "windows/text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

bool NamedLike(const std::wstring& name, const wchar_t* prefix)
{
    return _wcsnicmp(name.c_str(), prefix, std::wcslen(prefix)) == 0;
}

// Windows' names are without case, and so are the C runtime's look-ups.
bool GoogleTestReads(const std::wstring& name)
{
    return NamedLike(name, L"GTEST_") || NamedLike(name, L"TESTBRIDGE_")
           || _wcsicmp(name.c_str(), L"TEST_PREMATURE_EXIT_FILE") == 0 || _wcsicmp(name.c_str(), L"XML_OUTPUT_FILE") == 0;
}

bool GoogleTestReads(const std::string& narrowName)
{
    return GoogleTestReads(Wide(narrowName, CP_ACP));
}

// The name as a line can show it: a character outside ASCII as <U+XXXX>.
std::string Shown(const std::wstring& name)
{
    std::string shown;
    for (wchar_t character : name) {
        char code[16];
        std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(character));
        shown += character < 0x80 ? std::string(1, static_cast<char>(character)) : code;
    }
    return shown;
}

std::vector<std::wstring> VariableNames()
{
    std::vector<std::wstring> names;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const wchar_t* equals = std::wcschr(entry + 1, L'=');  // "=C:=C:\..." is a drive's folder
        if (equals != nullptr)
            names.emplace_back(entry, equals);
    }
    FreeEnvironmentStringsW(block);
    return names;
}

// GoogleTest 1.12's defaults where no variable is set.
void SetGoogleTestsDefaults()
{
    GTEST_FLAG_SET(also_run_disabled_tests, false);
    GTEST_FLAG_SET(break_on_failure, false);
    GTEST_FLAG_SET(brief, false);
    GTEST_FLAG_SET(catch_exceptions, true);
    GTEST_FLAG_SET(color, "auto");
    GTEST_FLAG_SET(death_test_style, "fast");
    GTEST_FLAG_SET(fail_fast, false);
    GTEST_FLAG_SET(filter, "*");
    GTEST_FLAG_SET(flagfile, "");
    GTEST_FLAG_SET(install_failure_signal_handler, false);
    GTEST_FLAG_SET(list_tests, false);
    GTEST_FLAG_SET(output, "");
    GTEST_FLAG_SET(print_time, true);
    GTEST_FLAG_SET(print_utf8, true);
    GTEST_FLAG_SET(random_seed, 0);
    GTEST_FLAG_SET(recreate_environments_when_repeating, false);
    GTEST_FLAG_SET(repeat, 1);
    GTEST_FLAG_SET(show_internal_stack_frames, false);
    GTEST_FLAG_SET(shuffle, false);
    GTEST_FLAG_SET(stack_trace_depth, ::testing::kMaxStackTraceDepth);
    GTEST_FLAG_SET(stream_result_to, "");
    GTEST_FLAG_SET(throw_on_failure, false);
}

}  // namespace

std::string ForgetGoogleTestsEnvironment()
{
    std::vector<std::string> forgotten;
    for (const std::wstring& name : VariableNames()) {
        // GoogleTest reads the C runtime's 8-bit copy, made with the code
        // page's best fit: a look-alike (a full-width G) becomes its name there.
        std::string asRead = Narrow(name, CP_ACP);
        if (!GoogleTestReads(name) && !GoogleTestReads(asRead))
            continue;
        // From the C runtime's copies, wide and 8-bit, and from Windows' own.
        _wputenv((name + L"=").c_str());
        _putenv((asRead + "=").c_str());
        SetEnvironmentVariableW(name.c_str(), nullptr);
        forgotten.push_back(Wide(asRead, CP_ACP) == name ? asRead : asRead + " (set as " + Shown(name) + ")");
    }
    // And whatever else the C runtime's own copy holds under such a name.
    std::vector<std::string> leftInTheCopy;
    for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string variable(*entry);
        std::string name = variable.substr(0, variable.find('=', 1));
        if (GoogleTestReads(name))
            leftInTheCopy.push_back(name);
    }
    for (const std::string& name : leftInTheCopy) {
        _putenv((name + "=").c_str());
        forgotten.push_back(name + " (in the C runtime's copy)");
    }
    SetGoogleTestsDefaults();
    std::sort(forgotten.begin(), forgotten.end());
    std::string names;
    for (const std::string& name : forgotten)
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

// The fixture, PlacedLauncher: starting the launcher, and reading what its
// run left (its exit status, the child's record, its boxes).
#include "placed_launcher.h"

#include <algorithm>

std::string PlacedLauncher::StrangerReachable(const std::string& directory)
{
    SearchPlaces places = SearchOnThisMachine(Wide(program_.substr(0, program_.rfind('\\')), CP_ACP),
                                              Wide(directory, CP_ACP));
    std::vector<std::wstring> placed;
    for (const std::string& path : placed_)
        placed.push_back(Wide(path, CP_ACP));
    std::vector<std::wstring> found = {FoundBySearch(PrimaryName, places), FoundBySearch(FallbackName, places)};
    auto ours = [&](const std::wstring& path) { return StrangerReached({path}, placed).empty(); };
    // Windows may refuse the first name's program (application control,
    // antivirus); then the launcher searches for the second. A copy of the
    // recording child beside the launcher is found first.
    if (!found[0].empty() && ours(found[0]) && !ours(found[1])) {
        PlaceChild(FallbackName);
        if (HasFatalFailure())
            return "";
        placed.push_back(Wide(placed_.back(), CP_ACP));
        found[1] = FoundBySearch(FallbackName, places);
    }
    return StrangerReached(found, placed);
}

std::string PlacedLauncher::WhyNotStart(const std::string& directory)
{
    std::string why = StrangerReachable(directory);
    for (const std::string& program : {program_.substr(program_.rfind('\\') + 1), std::string(PrimaryName),
                                       std::string(FallbackName)}) {
        if (why.empty())
            why = DebuggerFor(program);
    }
    return why.empty() ? KeyAppeared(Wide(ExtrasKey)) : why;
}

bool& LauncherStartsNothing()
{
    static bool seen = false;
    return seen;
}

void PlacedLauncher::Start(const std::string& commandLine, bool holdChild, std::string directory)
{
    if (LauncherStartsNothing())
        FAIL() << NotRunAfterAHang;
    if (directory.empty())
        directory = folder_;
    std::string why = WhyNotStart(directory);
    if (!why.empty())
        GTEST_SKIP() << why;
    // The launcher makes its key where it is not there: the run's, written down first.
    ASSERT_TRUE(RecordValue(Wide(ExtrasKey), L"Extension path", why)) << why;
    PrepareChild(holdChild);
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessA(program_.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               directory.c_str(), &startup, &launcher_))
        << program_ << " did not start: " << StartError(GetLastError());
    Resume();
}

void PlacedLauncher::StartWide(const std::wstring& commandLine, const std::wstring& directory)
{
    if (LauncherStartsNothing())
        FAIL() << NotRunAfterAHang;
    std::string why = WhyNotStart(Narrow(directory, CP_ACP));
    if (!why.empty())
        GTEST_SKIP() << why;
    // The launcher makes its key where it is not there: the run's, written down first.
    ASSERT_TRUE(RecordValue(Wide(ExtrasKey), L"Extension path", why)) << why;
    PrepareChild(false);
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(Wide(program_, CP_ACP).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, directory.c_str(), &startup, &launcher_))
        << program_ << " did not start: " << StartError(GetLastError());
    Resume();
}

void PlacedLauncher::ForgetLauncher()
{
    if (launcher_.hProcess != nullptr) {
        CloseHandle(launcher_.hProcess);
        CloseHandle(launcher_.hThread);
    }
    launcher_ = {};
}

std::map<std::string, std::string> PlacedLauncher::RunToEnd(const char* builtName)
{
    std::string notUsed = WhyNotUsed(builtName);
    if (!notUsed.empty()) {
        ADD_FAILURE() << notUsed;
        return {};
    }
    std::string output = folder_ + "\\" + builtName + ".txt";
    SetEnvironmentVariableA("LAUNCHER_TEST_RECORD", output.c_str());
    std::string commandLine = builtName;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA((ProgramFolder() + "\\" + builtName).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                        nullptr, folder_.c_str(), &startup, &process)) {
        ADD_FAILURE() << builtName << " did not start: " << StartError(GetLastError());
        return {};
    }
    DWORD status = 0xDEAD;
    if (WaitForSingleObject(process.hProcess, HangGuardMs()) != WAIT_OBJECT_0) {
        ADD_FAILURE() << builtName << " did not end";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, HangGuardMs());
    }
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 0u) << builtName << " failed";
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ReadFields(output);
}

bool PlacedLauncher::StartedNothing()
{
    bool nothing = Running() && !RecordExists() && ErrorBoxesOf(launcher_.dwProcessId).empty();
    if (nothing)
        LauncherStartsNothing() = true;
    return nothing;
}

DWORD PlacedLauncher::ExitStatus()
{
    DWORD guard = LauncherStartsNothing() ? 0 : HangGuardMs();
    if (WaitForSingleObject(launcher_.hProcess, guard) != WAIT_OBJECT_0)
        ADD_FAILURE() << (StartedNothing() ? "the launcher started no child within the hang guard, and did not end"
                                           : "the launcher did not end");
    DWORD status = 0xDEAD;
    GetExitCodeProcess(launcher_.hProcess, &status);
    if (status != 1)
        return status;
    // Status 1: Windows refused every child. Application control and
    // antivirus do so; a child the row placed, started here, tells.
    for (const char* name : {PrimaryName, FallbackName}) {
        std::string child = folder_ + "\\" + name;
        if (std::find(placed_.begin(), placed_.end(), child) == placed_.end())
            continue;
        std::string refused = StartRefused(child, folder_, HangGuardMs());
        if (!refused.empty())
            ADD_FAILURE() << child << " cannot be started here: " << refused;
    }
    return status;
}

std::map<std::string, std::string> PlacedLauncher::Record()
{
    std::map<std::string, std::string> fields;
    // The launcher outlives its child, so once it has ended the record is
    // there or never will be. The child's rename holds the file open for
    // deletion a moment after it appears, and a reader that does not share
    // deletion is refused meanwhile: read until the record comes whole.
    auto whole = [&] {
        bool ended = !Running();
        fields = ReadFields(RecordPath());
        return ended || fields.count(LastRecordField) == 1;
    };
    if (LauncherStartsNothing())
        whole();
    else
        Eventually(whole);
    if (StartedNothing())
        ADD_FAILURE() << "the launcher started no child within the hang guard";
    else if (!RecordExists())
        ADD_FAILURE() << "the child left no record";
    else if (fields.count(LastRecordField) == 0)
        ADD_FAILURE() << "the child's record could not be read whole";
    return fields;
}

std::map<std::string, std::string> PlacedLauncher::ReadFields(const std::string& path)
{
    std::map<std::string, std::string> fields;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        size_t split = line.find('=');
        fields[line.substr(0, split)] = line.substr(split + 1);
    }
    return fields;
}

std::vector<ErrorBox> PlacedLauncher::BoxesBeforeTheLauncherEnds() const
{
    std::vector<ErrorBox> boxes;
    Eventually([&] {
        boxes = ErrorBoxesOf(launcher_.dwProcessId);
        // The box's frame can be found before its text is in place.
        return (!boxes.empty() && !boxes[0].text.empty()) || !Running();
    });
    return boxes;
}

void PlacedLauncher::DismissTheOneBox(const std::string& text) const
{
    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_EQ(boxes.size(), 1u) << "not one error box";
    EXPECT_EQ(boxes[0].text, text);
    PostMessageA(boxes[0].window, WM_COMMAND, IDOK, 0);
}

void PlacedLauncher::PrepareChild(bool holdChild)
{
    SetEnvironmentVariableA("LAUNCHER_TEST_RECORD", RecordPath().c_str());
    SetEnvironmentVariableA("LAUNCHER_TEST_RELEASE", holdChild ? releaseName_.c_str() : nullptr);
    // A held child also ends when the suite does, however the suite ends.
    SetEnvironmentVariableA("LAUNCHER_TEST_SUITE", std::to_string(GetCurrentProcessId()).c_str());
}

void PlacedLauncher::Resume()
{
    // Wine ignores a class given at creation, so set it before the first instruction.
    SetPriorityClass(launcher_.hProcess, StartClass);
    ResumeThread(launcher_.hThread);
}

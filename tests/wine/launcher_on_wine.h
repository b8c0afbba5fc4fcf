// The fixture of the integration suite: the built launcher.exe run on a real
// Windows API (Wine). Each test gets its own folder, key state and release
// event, and stops every process it started. Helpers for the registry, error
// boxes and text conversions come with it.
#pragma once

#include <windows.h>
#include <sddl.h>

#include "this_machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

const char PrimaryName[] = "ovd-temp-pak-wx905.exe";
const char FallbackName[] = "pakwx905.EXE";
const char ExtrasKey[] = "TORB_EXTENSION_PATH";
const DWORD StartClass = BELOW_NORMAL_PRIORITY_CLASS;  // not the default, so a restore shows
const char LastRecordField[] = "wide command line";    // the recording child writes it last
const DWORD HangGuardMs = 30000;                       // a hung launcher fails the test, no timing is checked

std::string ProgramFolder();
// The suite's own folder for the tests' folders, in %TEMP%; removed at the end.
std::string TestsFolder();
void RemoveTree(const std::wstring& folder);
std::wstring Wide(const std::string& text, UINT codePage = CP_UTF8);
std::string Utf8(const std::wstring& wide);

// Names each case of a table test by its name field.
struct CaseName {
    template <typename TestParamInfo>
    std::string operator()(const TestParamInfo& info) const
    {
        return info.param.name;
    }
};

// Polls until the condition holds or the hang guard runs out.
template <typename Condition>
bool Eventually(Condition condition)
{
    for (DWORD waited = 0; waited < HangGuardMs; waited += 20) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

struct RegistryValue {
    DWORD type = 0;
    std::string bytes;
    bool exists = false;
};

RegistryValue ReadValue(const char* keyName, const char* valueName);
// A string value read through the wide interface, in UTF-8 and without its terminator.
std::string WideValue(const char* keyName, const char* valueName);
std::string KeyClass(const char* keyName);
void SetValue(HKEY key, const char* name, const std::string& text);
// Creates the extras key as an earlier run or another program left it, with
// the access list given (Wine applies one set after creation, not at it).
void CreateExtrasKey(const char* keyClass, const char* sddl = nullptr);
// Wine's settings for one program, by its file name: the Windows version it
// is told, and the libraries it takes as native copies (DllOverrides).
void ClearWineSettings(const std::string& program);
void SetWineSetting(const std::string& program, const std::string& subKey, const char* name,
                    const std::string& value);
// Nothing for an empty version: the prefix's own, an NT one.
void SetLauncherWindowsVersion(const std::string& version);

struct ErrorBox {
    HWND window = nullptr;
    std::string text;
};

// The process's top-level windows titled "Error" of the dialog class, with their text.
std::vector<ErrorBox> ErrorBoxesOf(DWORD processId);

class LauncherOnWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        name_ = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name_)
            if (c == '/')
                c = '.';
        CreateDirectoryA(TestsFolder().c_str(), nullptr);
        MoveTo(TestsFolder() + "\\" + name_);
        releaseName_ = "launcher-test-release-" + name_;
        release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName_.c_str());
        DeleteExtrasKey();
        ClearWineSettings("launcher.exe");
    }

    void TearDown() override
    {
        SetEvent(release_);
        if (launcher_.hProcess != nullptr) {
            if (WaitForSingleObject(launcher_.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(launcher_.hProcess, 99);
            CloseHandle(launcher_.hProcess);
            CloseHandle(launcher_.hThread);
        }
        if (RecordExists()) {
            HANDLE child = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul(Record()["pid"]));
            if (child != nullptr) {
                if (WaitForSingleObject(child, 5000) == WAIT_TIMEOUT)
                    TerminateProcess(child, 99);
                CloseHandle(child);
            }
        }
        CloseHandle(release_);
        DeleteExtrasKey();
        ClearWineSettings("launcher.exe");
        RemoveFolder();
    }

    // Makes the folder anew with launcher.exe in it, as the test's folder; the
    // test's earlier folder is removed. TearDown removes this one.
    void MoveTo(const std::string& folder)
    {
        RemoveFolder();
        folder_ = folder;
        RemoveFolder();
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_ << ": error " << GetLastError();
        ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\launcher.exe").c_str(), LauncherPath().c_str(), FALSE));
        program_ = LauncherPath();
    }

    std::string LauncherPath() const { return folder_ + "\\launcher.exe"; }
    std::string RecordPath() const { return folder_ + "\\record.txt"; }

    void PlaceChild(const char* programName) { PlaceProgram("recording_child.exe", programName); }

    // Copies a program built beside the suite into the test's folder under this name.
    void PlaceProgram(const char* builtName, const char* programName)
    {
        ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\" + builtName).c_str(), (folder_ + "\\" + programName).c_str(),
                              FALSE));
    }

    // Start() then runs the relocating loader, which runs the test's
    // launcher.exe at another base.
    void UseRelocatingLoader()
    {
        PlaceProgram("relocating_loader.exe", "relocating_loader.exe");
        program_ = folder_ + "\\relocating_loader.exe";
    }

    // Starts the program (the launcher unless a test says otherwise) with
    // exactly this command line, at a class of our own.
    // A held child runs until Release().
    void Start(const std::string& commandLine, bool holdChild = false, std::string directory = "")
    {
        if (directory.empty())
            directory = folder_;
        PrepareChild(holdChild);
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessA(program_.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                   nullptr, directory.c_str(), &startup, &launcher_))
            << "error " << GetLastError();
        Resume();
    }

    // The same through the wide interface, as a Unicode program starts it.
    void StartWide(const std::wstring& commandLine, const std::wstring& directory)
    {
        PrepareChild(false);
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(Wide(program_, CP_ACP).c_str(), line.data(), nullptr, nullptr, FALSE,
                                   CREATE_SUSPENDED, nullptr, directory.c_str(), &startup, &launcher_))
            << "error " << GetLastError();
        Resume();
    }

    void Release() { SetEvent(release_); }

    // Runs a program built beside the suite to its end, in the test's folder,
    // and returns the fields it wrote to the file its name gives (NAME.txt).
    std::map<std::string, std::string> RunToEnd(const char* builtName)
    {
        std::string output = folder_ + "\\" + builtName + ".txt";
        SetEnvironmentVariableA("LAUNCHER_TEST_RECORD", output.c_str());
        std::string commandLine = builtName;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        if (!CreateProcessA((ProgramFolder() + "\\" + builtName).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                            nullptr, folder_.c_str(), &startup, &process)) {
            ADD_FAILURE() << builtName << " did not start: error " << GetLastError();
            return {};
        }
        DWORD status = 0xDEAD;
        EXPECT_EQ(WaitForSingleObject(process.hProcess, HangGuardMs), WAIT_OBJECT_0) << builtName << " did not end";
        GetExitCodeProcess(process.hProcess, &status);
        EXPECT_EQ(status, 0u) << builtName << " failed";
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return ReadFields(output);
    }

    bool Running() const { return WaitForSingleObject(launcher_.hProcess, 0) == WAIT_TIMEOUT; }

    DWORD ExitStatus()
    {
        EXPECT_EQ(WaitForSingleObject(launcher_.hProcess, HangGuardMs), WAIT_OBJECT_0) << "the launcher did not end";
        DWORD status = 0xDEAD;
        GetExitCodeProcess(launcher_.hProcess, &status);
        return status;
    }

    DWORD LauncherClass() const { return GetPriorityClass(launcher_.hProcess); }

    bool RecordExists() const { return GetFileAttributesA(RecordPath().c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::map<std::string, std::string> Record()
    {
        std::map<std::string, std::string> fields;
        // The launcher outlives its child, so once it has ended the record is
        // there or never will be. The child's rename holds the file open for
        // deletion a moment after it appears, and a reader that does not share
        // deletion is refused meanwhile: read until the record comes whole.
        Eventually([&] {
            bool ended = !Running();
            fields = ReadFields(RecordPath());
            return ended || fields.count(LastRecordField) == 1;
        });
        if (!RecordExists())
            ADD_FAILURE() << "the child left no record";
        else if (fields.count(LastRecordField) == 0)
            ADD_FAILURE() << "the child's record could not be read whole";
        return fields;
    }

    // The "name=value" lines of a file that a test program wrote.
    static std::map<std::string, std::string> ReadFields(const std::string& path)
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

    bool LauncherTakesThreadMessages() const
    {
        return PostThreadMessageA(launcher_.dwThreadId, WM_QUIT, 0, 0) != 0;
    }

    // A quit message just posted must not end a polled wait: give it three
    // poll intervals to act before the launcher is checked.
    static void SleepPastTheNextPolls() { Sleep(1500); }

    // Waits until the launcher has shown a box or ended, and returns its boxes.
    std::vector<ErrorBox> BoxesBeforeTheLauncherEnds() const
    {
        std::vector<ErrorBox> boxes;
        Eventually([&] {
            boxes = ErrorBoxesOf(launcher_.dwProcessId);
            // The box's frame can be found before its text is in place.
            return (!boxes.empty() && !boxes[0].text.empty()) || !Running();
        });
        return boxes;
    }

    // Waits for the launcher's one error box, checks its text and clicks OK.
    void DismissTheOneBox(const std::string& text) const
    {
        std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
        ASSERT_EQ(boxes.size(), 1u) << "not one error box";
        EXPECT_EQ(boxes[0].text, text);
        PostMessageA(boxes[0].window, WM_COMMAND, IDOK, 0);
    }

    std::string folder_;
    std::string program_;  // what Start() runs
    PROCESS_INFORMATION launcher_ = {};

private:
    void PrepareChild(bool holdChild)
    {
        SetEnvironmentVariableA("LAUNCHER_TEST_RECORD", RecordPath().c_str());
        SetEnvironmentVariableA("LAUNCHER_TEST_RELEASE", holdChild ? releaseName_.c_str() : nullptr);
    }

    void Resume()
    {
        // Wine ignores a class given at creation, so set it before the first instruction.
        SetPriorityClass(launcher_.hProcess, StartClass);
        ResumeThread(launcher_.hThread);
    }

    void RemoveFolder()
    {
        if (!folder_.empty())  // never the drive's root
            RemoveTree(Wide(folder_, CP_ACP));
    }

    static void DeleteExtrasKey()
    {
        // A refused key must first be opened up again.
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, ExtrasKey, 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
            PSECURITY_DESCRIPTOR open = nullptr;
            ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr);
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open);
            LocalFree(open);
            RegCloseKey(key);
        }
        RegDeleteKeyA(HKEY_CURRENT_USER, ExtrasKey);
    }

    std::string name_;
    std::string releaseName_;
    HANDLE release_ = nullptr;
};

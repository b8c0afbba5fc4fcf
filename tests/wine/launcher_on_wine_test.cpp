// Runs the built launcher.exe on a real Windows API (Wine) and checks what a
// user's machine would see: the child's command line and directory, the
// registry value, error boxes, priority classes, wait modes, exit statuses.
// Each test gets its own folder, key state and release event, and stops
// every process it started.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

const char PrimaryName[] = "ovd-temp-pak-wx905.exe";
const char FallbackName[] = "pakwx905.EXE";
const char ExtrasKey[] = "TORB_EXTENSION_PATH";
const char LauncherAppDefaults[] = "Software\\Wine\\AppDefaults\\launcher.exe";
const DWORD StartClass = BELOW_NORMAL_PRIORITY_CLASS;  // not the default, so a restore shows
const char LastRecordField[] = "wide command line";    // the recording child writes it last
const DWORD HangGuardMs = 30000;                       // a hung launcher fails the test, no timing is checked

std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.rfind('\\'));
}

std::wstring Wide(const std::string& text, UINT codePage = CP_UTF8)
{
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length, nullptr, nullptr);
    return utf8;
}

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

RegistryValue ReadValue(const char* keyName, const char* valueName)
{
    RegistryValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    char data[4096];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, valueName, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
        value.exists = true;
        value.bytes.assign(data, size);
    }
    RegCloseKey(key);
    return value;
}

// A string value read through the wide interface, in UTF-8 and without its terminator.
std::string WideValue(const char* keyName, const char* valueName)
{
    std::string text = "(no value)";
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return text;
    wchar_t data[2048];
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, Wide(valueName).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size)
        == ERROR_SUCCESS)
        text = Utf8(std::wstring(data, size / sizeof(wchar_t)).c_str());
    RegCloseKey(key);
    return text;
}

std::string KeyClass(const char* keyName)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)";
    char keyClass[256];
    DWORD length = sizeof keyClass;
    RegQueryInfoKeyA(key, keyClass, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    return std::string(keyClass, length);
}

void SetValue(HKEY key, const char* name, const std::string& text)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
}

// Creates the extras key as an earlier run or another program left it, with
// the access list given (Wine applies one set after creation, not at it).
void CreateExtrasKey(const char* keyClass, const char* sddl = nullptr)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ExtrasKey, 0, const_cast<char*>(keyClass), 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetValue(key, "Extension path", "C:\\old place");
    SetValue(key, "Other value", "left alone");
    if (sddl != nullptr) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
        LocalFree(descriptor);
    }
    RegCloseKey(key);
}

void SetLauncherWindowsVersion(const std::string& version)
{
    RegDeleteKeyA(HKEY_CURRENT_USER, LauncherAppDefaults);
    if (version.empty())
        return;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, LauncherAppDefaults, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    SetValue(key, "Version", version);
    RegCloseKey(key);
}

struct ErrorBox {
    HWND window = nullptr;
    std::string text;
};

struct BoxSearch {
    DWORD processId;
    std::vector<ErrorBox> found;
};

BOOL CALLBACK AddStaticText(HWND child, LPARAM text)
{
    char className[64], childText[256];
    GetClassNameA(child, className, sizeof className);
    int length = GetWindowTextA(child, childText, sizeof childText);
    if (std::string(className) == "Static" && length > 0)
        *reinterpret_cast<std::string*>(text) += std::string(childText, static_cast<size_t>(length));
    return TRUE;
}

BOOL CALLBACK AddErrorBox(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64], title[64];
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    if (owner == search->processId && std::string(className) == "#32770" && std::string(title) == "Error") {
        ErrorBox box{window, ""};
        EnumChildWindows(window, AddStaticText, reinterpret_cast<LPARAM>(&box.text));
        search->found.push_back(box);
    }
    return TRUE;
}

// The process's top-level windows titled "Error" of the dialog class, with their text.
std::vector<ErrorBox> ErrorBoxesOf(DWORD processId)
{
    BoxSearch search{processId, {}};
    EnumWindows(AddErrorBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class LauncherOnWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        name_ = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name_)
            if (c == '/')
                c = '.';
        folder_ = "C:\\launcher-tests\\" + name_;
        CreateDirectoryA("C:\\launcher-tests", nullptr);
        RemoveFolder();
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\launcher.exe").c_str(), LauncherPath().c_str(), FALSE));
        program_ = LauncherPath();
        releaseName_ = "launcher-test-release-" + name_;
        release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName_.c_str());
        DeleteExtrasKey();
        SetLauncherWindowsVersion("");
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
        SetLauncherWindowsVersion("");
        RemoveFolder();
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
            fields = ReadRecord();
            return ended || fields.count(LastRecordField) == 1;
        });
        if (!RecordExists())
            ADD_FAILURE() << "the child left no record";
        else if (fields.count(LastRecordField) == 0)
            ADD_FAILURE() << "the child's record could not be read whole";
        return fields;
    }

    std::map<std::string, std::string> ReadRecord() const
    {
        std::map<std::string, std::string> fields;
        std::ifstream file(RecordPath(), std::ios::binary);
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

    void RemoveFolder() { RemoveTree(Wide(folder_, CP_ACP)); }

    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName, path = folder + L"\\" + name;
                if (name == L"." || name == L"..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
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

// The command tail reaches the child byte for byte, directly behind "/a".

struct TailCase {
    const char* name;
    std::string commandLine;
    std::string tail;
};

void PrintTo(const TailCase& row, std::ostream* out)
{
    *out << row.name;
}

class CommandTail : public LauncherOnWine, public ::testing::WithParamInterface<TailCase> {};

TEST_P(CommandTail, ReachesTheChildBehindTheSwitch)
{
    PlaceChild(PrimaryName);

    Start(GetParam().commandLine);

    EXPECT_EQ(Record()["command line"], "ovd-temp-pak-wx905.exe /a" + GetParam().tail);
    EXPECT_EQ(Record()["directory"], folder_);
    EXPECT_EQ(ExitStatus(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CommandTail,
    ::testing::Values(TailCase{"NoArguments", "launcher.exe", ""},
                      TailCase{"QuotedPathWithBlanks", "\"C:\\Program Files\\Torb\\launcher.exe\"   alpha  beta",
                               "alpha  beta"},
                      TailCase{"TabAfterName", "launcher.exe\tword", "word"},
                      TailCase{"ControlBytesAfterName", "launcher.exe\x01\x1f word", "word"},
                      TailCase{"UnclosedQuote", "\"C:\\odd path\\launcher.exe word", ""},
                      TailCase{"QuoteClosedWithoutBlank", "\"launcher.exe\"/x", "/x"},
                      TailCase{"StartsWithSlash", "launcher.exe /silent", "/silent"},
                      TailCase{"HighBytes", "lanc\xe9r.exe\xa0 caf\xe9 \xfc\xff", "caf\xe9 \xfc\xff"},
                      TailCase{"QuotesAndTrailingBlanks", "launcher.exe \"two words\" \"x  ", "\"two words\" \"x  "},
                      TailCase{"LongerThan512Bytes", "launcher.exe " + std::string(3000, 'a'), std::string(3000, 'a')},
                      TailCase{"NearThePlatformLimit", "l " + std::string(32700, 'b'), std::string(32700, 'b')}),
    CaseName());

// Text outside the system's code page. The launcher asks for UTF-8 as its
// ANSI code page, so a Unicode program's arguments and folder reach the child
// and the registry exactly.

struct Utf8Case {
    const char* name;
    std::string commandLine;  // all in UTF-8
    std::string tail;
    std::string subfolders;  // below the test's folder, the working directory
};

void PrintTo(const Utf8Case& row, std::ostream* out)
{
    *out << row.name;
}

class Utf8Text : public LauncherOnWine, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(Utf8Text, ReachesChildAndRegistryExactly)
{
    PlaceChild(PrimaryName);
    std::wstring directory = Wide(folder_, CP_ACP);
    for (size_t start = 0, end; start < GetParam().subfolders.size(); start = end + 1) {
        end = std::min(GetParam().subfolders.find('\\', start), GetParam().subfolders.size());
        directory += L"\\" + Wide(GetParam().subfolders.substr(start, end - start));
        ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr)) << "error " << GetLastError();
    }

    StartWide(Wide(GetParam().commandLine), directory);

    EXPECT_EQ(Record()["wide command line"], "ovd-temp-pak-wx905.exe /a" + GetParam().tail);
    EXPECT_EQ(Record()["wide directory"], Utf8(directory));
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(WideValue(ExtrasKey, "Extension path"), Utf8(directory));
}

std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    while (times-- > 0)
        repeated += text;
    return repeated;
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8Text,
    ::testing::Values(Utf8Case{"GreekCjkAndEmoji", u8"launcher.exe Δελτα \"中文 😀\" café", u8"Δελτα \"中文 😀\" café",
                               u8"Ωμέγα 日本"},
                      Utf8Case{"QuotedNonAsciiProgramPath", u8"\"C:\\Ωμέγα 日本\\launcher.exe\"  中文 😀",
                               u8"中文 😀", u8"😀"},
                      // About 230 characters in all, some 530 bytes in UTF-8.
                      Utf8Case{"LongPath", "launcher.exe", "", Repeated(u8"日", 75) + "\\" + Repeated(u8"本", 75)}),
    CaseName());

// Windows before 10 version 1903 ignores the UTF-8 request: there the launcher
// runs in the code page of the system's locale. These rows run in code page
// 932 (Japanese, double-byte), with a copy of the launcher whose manifest
// leaves the request out, and the suite under LC_ALL=ja_JP.UTF-8. Texts are
// given as code page 932 bytes and, for their wide forms, in UTF-8.

struct CodePage932Case {
    const char* name;
    std::string commandLine;
    std::string tail;
    std::string tailUtf8;
    std::string subfolder;  // the working directory below the test's folder, if any
    std::string subfolderUtf8;
};

void PrintTo(const CodePage932Case& row, std::ostream* out)
{
    *out << row.name;
}

class CodePage932Text : public LauncherOnWine, public ::testing::WithParamInterface<CodePage932Case> {};

TEST_P(CodePage932Text, ReachesChildAndRegistryByteForByte)
{
    ASSERT_EQ(GetACP(), 932u) << "the suite must run under LC_ALL=ja_JP.UTF-8";
    PlaceChild(PrimaryName);
    PlaceProgram("launcher_system_codepage.exe", "launcher.exe");
    std::string directory = folder_, directoryUtf8 = folder_;
    if (!GetParam().subfolder.empty()) {
        directory += "\\" + GetParam().subfolder;
        directoryUtf8 += "\\" + GetParam().subfolderUtf8;
        ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr)) << "error " << GetLastError();
    }

    Start(GetParam().commandLine, false, directory);

    std::map<std::string, std::string> record = Record();
    EXPECT_EQ(record["code page"], "932");
    EXPECT_EQ(record["command line"], "ovd-temp-pak-wx905.exe /a" + GetParam().tail);
    EXPECT_EQ(record["wide command line"], "ovd-temp-pak-wx905.exe /a" + GetParam().tailUtf8);
    EXPECT_EQ(record["directory"], directory);
    EXPECT_EQ(record["wide directory"], directoryUtf8);
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, directory + '\0');
    EXPECT_EQ(WideValue(ExtrasKey, "Extension path"), directoryUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    CodePage932, CodePage932Text,
    ::testing::Values(
        CodePage932Case{"QuotedPathWithBlanksAndJapanese",
                        "\"C:\\\x93\xfa\x96\x7b \x8c\xea\\launcher.exe\"  \x88\xf8\x90\x94",
                        "\x88\xf8\x90\x94", u8"引数", "", ""},
        // 表 is 0x95 0x5C: its trail byte is a backslash.
        CodePage932Case{"TrailByte5CBeforeClosingQuote", "\"C:\\tools\\\x97\x5c\x92\xe8\x95\x5c\" x", "x", "x", "", ""},
        // 日 is 0x93 0xFA: its trail byte is also a lead byte.
        CodePage932Case{"TrailByteWithLeadByteValue", "\"C:\\tools\\\x93\xfa\" \x93\xfa", "\x93\xfa", u8"日", "", ""},
        CodePage932Case{"UnquotedJapanesePath", "C:\\\x93\xfa\x96\x7b\\launcher.exe \x88\xf8\x90\x94",
                        "\x88\xf8\x90\x94", u8"引数", "", ""},
        CodePage932Case{"ArgumentsGluedToClosingQuote", "\"C:\\tools\\launcher.exe\"\x93\xfa\x96\x7b\x8c\xea",
                        "\x93\xfa\x96\x7b\x8c\xea", u8"日本語", "", ""},
        // The ideographic space (0x81 0x40) is no blank: it belongs to the name.
        CodePage932Case{"IdeographicSpaceAfterName", "launcher.exe\x81\x40word rest", "rest", "rest", "", ""},
        // ソフト holds two 0x5C trail bytes.
        CodePage932Case{"JapaneseWorkingDirectory", "launcher.exe", "", "", "\x83\x5c\x83\x74\x83\x67", u8"ソフト"}),
    CaseName());

// In a Japanese locale the UTF-8 request still holds, and only it keeps a
// folder name that code page 932 cannot hold.
class CodePage932Locale : public LauncherOnWine {};

TEST_F(CodePage932Locale, Utf8RequestOverridesIt)
{
    ASSERT_EQ(GetACP(), 932u) << "the suite must run under LC_ALL=ja_JP.UTF-8";
    PlaceChild(PrimaryName);
    std::wstring directory = Wide(folder_, CP_ACP) + L"\\" + Wide(u8"café 日本");
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));

    for (bool systemCodePage : {false, true}) {
        SCOPED_TRACE(systemCodePage ? "manifest without the UTF-8 request" : "launcher.exe");
        if (systemCodePage)
            PlaceProgram("launcher_system_codepage.exe", "launcher.exe");
        StartWide(L"launcher.exe", directory);
        EXPECT_EQ(ExitStatus(), 0u);
        CloseHandle(launcher_.hProcess);
        CloseHandle(launcher_.hThread);
        launcher_ = {};
        // é is not in code page 932, which makes it a plain e: only a launcher
        // running in UTF-8 records the folder that exists.
        std::string expected = Utf8(directory);
        if (systemCodePage)
            expected.replace(expected.find(u8"é"), std::string(u8"é").size(), "e");
        EXPECT_EQ(WideValue(ExtrasKey, "Extension path"), expected);
    }
}

// The registry record.

TEST_F(LauncherOnWine, NewKeyGetsItsClassAndTheDirectoryWithItsTerminator)
{
    PlaceChild(PrimaryName);

    Start("launcher.exe");
    EXPECT_EQ(ExitStatus(), 0u);

    RegistryValue value = ReadValue(ExtrasKey, "Extension path");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value.bytes, folder_ + '\0');
    EXPECT_EQ(KeyClass(ExtrasKey), "EXTRAS LOCATION");
}

TEST_F(LauncherOnWine, ExistingKeyHasItsValueOverwrittenAndOthersLeftAlone)
{
    PlaceChild(PrimaryName);
    CreateExtrasKey("ANOTHER CLASS");

    Start("launcher.exe");
    EXPECT_EQ(ExitStatus(), 0u);

    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, folder_ + '\0');
    EXPECT_EQ(ReadValue(ExtrasKey, "Other value").bytes, std::string("left alone") + '\0');
}

TEST_F(LauncherOnWine, DriveRootIsStoredWithItsBackslash)
{
    PlaceChild(PrimaryName);

    Start("launcher.exe", false, "C:\\");
    EXPECT_EQ(ExitStatus(), 0u);

    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, std::string("C:\\") + '\0');
    EXPECT_EQ(Record()["directory"], "C:\\");
}

TEST_F(LauncherOnWine, RefusedKeyShowsOneBoxAndTheChildStartsOnlyAfterItIsDismissed)
{
    PlaceChild(PrimaryName);
    CreateExtrasKey("EXTRAS LOCATION", "D:(A;;KRWDSD;;;WD)");  // readable, not writable

    Start("launcher.exe tail");

    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_EQ(boxes.size(), 1u) << "not one error box";
    EXPECT_EQ(boxes[0].text, "Failure createing registry key.\n\n");
    EXPECT_FALSE(RecordExists()) << "the child started while the box was up";

    PostMessageA(boxes[0].window, WM_COMMAND, IDOK, 0);

    EXPECT_EQ(Record()["command line"], "ovd-temp-pak-wx905.exe /atail");
    EXPECT_EQ(Record()["error box open"], "no");
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, std::string("C:\\old place") + '\0');
}

// Starting the child: fallback and refusal.

TEST_F(LauncherOnWine, FallbackNameIsStartedWithTheSameTailAndPolledAtUnchangedPriority)
{
    PlaceChild(FallbackName);

    Start("launcher.exe -x \"y\"", true);

    EXPECT_EQ(Record()["command line"], "pakwx905.EXE /a-x \"y\"");
    // Polling services the thread's queue, so posting to it succeeds even on the NT family.
    EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
    SleepPastTheNextPolls();
    EXPECT_EQ(LauncherClass(), StartClass);
    EXPECT_TRUE(Running()) << "a quit message ended the wait";

    Release();
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(LauncherClass(), StartClass);
}

TEST_F(LauncherOnWine, CommandTooLongForThePrimaryNameFallsBackWithTheWholeTail)
{
    PlaceChild(PrimaryName);
    PlaceChild(FallbackName);
    std::string tail(32750, 'c');  // 25 + tail is past the platform's limit, 15 + tail is not

    Start("l " + tail);

    EXPECT_EQ(Record()["command line"], "pakwx905.EXE /a" + tail);
    EXPECT_EQ(ExitStatus(), 0u);
}

TEST_F(LauncherOnWine, NeitherProgramPresentEndsWithStatus1AndNoBox)
{
    Start("launcher.exe tail");

    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_TRUE(boxes.empty()) << "an error box appeared: \"" << boxes[0].text << "\"";
    EXPECT_EQ(ExitStatus(), 1u);
    EXPECT_FALSE(RecordExists());
    EXPECT_TRUE(ReadValue(ExtrasKey, "Extension path").exists);
}

// The size of the certificate table in a program file: nonzero once signed.
DWORD SignatureSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
        return 0;
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
    return headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size;
}

// A release signed by scripts/sign (with the throw-away certificate of the
// signing test) runs like the unsigned build.
TEST_F(LauncherOnWine, SignedCopyRecordsStartsTheChildAndEnds)
{
    PlaceChild(PrimaryName);
    std::string signedCopy = ProgramFolder() + "\\signing-test\\launcher-signed.exe";
    ASSERT_NE(SignatureSize(signedCopy), 0u) << signedCopy << " is missing or not signed";
    ASSERT_TRUE(CopyFileA(signedCopy.c_str(), LauncherPath().c_str(), FALSE));

    Start("launcher.exe signed run");

    EXPECT_EQ(Record()["command line"], "ovd-temp-pak-wx905.exe /asigned run");
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, folder_ + '\0');
}

// The launcher's code run at another base than its own: every absolute
// address in it must have been relocated for the run to come out right.

const char RelocatingLoaderStatuses[] = "90: not mapped elsewhere, 91: an import missing, 92: the launcher returned";

TEST_F(LauncherOnWine, RelocatedToAnotherBaseItRecordsStartsWaitsAndEnds)
{
    PlaceChild(PrimaryName);
    UseRelocatingLoader();

    Start("relocating_loader.exe  -r \"x y\"", true);

    ASSERT_EQ(Record()["command line"], "ovd-temp-pak-wx905.exe /a-r \"x y\"");
    ASSERT_TRUE(Eventually([this] { return LauncherClass() == IDLE_PRIORITY_CLASS; }));
    EXPECT_TRUE(Running());
    Release();
    EXPECT_EQ(ExitStatus(), 0u) << RelocatingLoaderStatuses;
    EXPECT_EQ(LauncherClass(), StartClass);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, folder_ + '\0');
}

TEST_F(LauncherOnWine, RelocatedToAnotherBaseItShowsItsBoxAndPollsAfterAFallback)
{
    PlaceChild(FallbackName);
    UseRelocatingLoader();
    CreateExtrasKey("EXTRAS LOCATION", "D:(A;;KRWDSD;;;WD)");  // readable, not writable

    Start("relocating_loader.exe tail", true);

    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_EQ(boxes.size(), 1u) << "not one error box";
    EXPECT_EQ(boxes[0].text, "Failure createing registry key.\n\n");
    PostMessageA(boxes[0].window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Record()["command line"], "pakwx905.EXE /atail");
    EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
    SleepPastTheNextPolls();
    EXPECT_TRUE(Running());
    Release();
    EXPECT_EQ(ExitStatus(), 0u) << RelocatingLoaderStatuses;
}

// Waiting: the mode follows the platform family after a primary start.

struct FamilyCase {
    const char* name;
    std::string wineVersion;  // Wine's per-program Windows version; none is an NT version
    bool polled;
};

void PrintTo(const FamilyCase& row, std::ostream* out)
{
    *out << row.name;
}

class WaitMode : public LauncherOnWine, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(WaitMode, IdlePriorityWhileTheChildRunsThenRestored)
{
    PlaceChild(PrimaryName);
    SetLauncherWindowsVersion(GetParam().wineVersion);

    Start("launcher.exe", true);
    Record();

    ASSERT_TRUE(Eventually([this] { return LauncherClass() == IDLE_PRIORITY_CLASS; }))
        << "class stayed 0x" << std::hex << LauncherClass();
    if (GetParam().polled) {
        EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
        SleepPastTheNextPolls();
    } else {
        // A blocking wait never services, or even makes, a message queue.
        for (int attempt = 0; attempt < 6; ++attempt, Sleep(250))
            EXPECT_FALSE(LauncherTakesThreadMessages());
    }
    EXPECT_TRUE(Running());
    EXPECT_EQ(LauncherClass(), static_cast<DWORD>(IDLE_PRIORITY_CLASS));

    Release();
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(LauncherClass(), StartClass);
}

INSTANTIATE_TEST_SUITE_P(Families, WaitMode,
                         ::testing::Values(FamilyCase{"NtFamily", "", false},
                                           FamilyCase{"Nt40", "nt40", false},
                                           FamilyCase{"SixteenBitHost", "win31", false},
                                           FamilyCase{"Windows95", "win95", true},
                                           FamilyCase{"Windows98", "win98", true},
                                           FamilyCase{"WindowsMe", "winme", true}),
                         CaseName());

// Closes the launcher's own handle to its child from outside, so its next wait fails.
bool CloseLauncherHandleTo(HANDLE launcher, DWORD childId)
{
    for (UINT_PTR value = 4; value < 0x10000; value += 4) {
        HANDLE copy;
        if (!DuplicateHandle(launcher, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            continue;
        bool isChild = GetProcessId(copy) == childId;
        CloseHandle(copy);
        if (!isChild)
            continue;
        // Wine closes a source handle only when the copy has somewhere to go.
        bool closed = DuplicateHandle(launcher, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0,
                                      FALSE, DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS);
        if (closed)
            CloseHandle(copy);
        return closed;
    }
    return false;
}

TEST_F(LauncherOnWine, FailedPolledWaitEndsWithStatus2AndNoBox)
{
    PlaceChild(PrimaryName);
    SetLauncherWindowsVersion("win98");

    Start("launcher.exe", true);
    DWORD childId = std::stoul(Record()["pid"]);
    ASSERT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
    ASSERT_TRUE(CloseLauncherHandleTo(launcher_.hProcess, childId));

    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_TRUE(boxes.empty()) << "an error box appeared: \"" << boxes[0].text << "\"";
    EXPECT_EQ(ExitStatus(), 2u);
    EXPECT_EQ(LauncherClass(), StartClass);
}

}  // namespace

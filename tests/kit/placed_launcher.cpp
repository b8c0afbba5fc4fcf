// The fixture, PlacedLauncher: a row's folder, and placing programs.
#include "placed_launcher.h"

#include <ntsecapi.h>

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace {

// 16 bytes from Windows' random source, in hex: a name nobody can take first.
std::string RandomPart()
{
    unsigned char bytes[16] = {};
    RtlGenRandom(bytes, sizeof bytes);
    std::ostringstream hex;
    for (unsigned char byte : bytes)
        hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte);
    return hex.str();
}

}  // namespace

void PlacedLauncher::SetUp()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name_.begin(), name_.end(), '/', '.');
    // Named, as the launcher passes its child no handle; another program
    // holding the name first could keep the row's child held, or let it go.
    releaseName_ = "launcher-test-release-" + name_ + "-" + RandomPart();
    release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName_.c_str());
    if (release_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(release_);
        release_ = nullptr;
    }
    ASSERT_NE(release_, nullptr) << "the row's release event " << releaseName_ << " cannot be made as the row's own: "
                                 << "error " << GetLastError();
    MoveTo(WorkFolder() + "\\" + name_);
}

void PlacedLauncher::TearDown()
{
    // Released, a held child ends; the launcher ends with it, or is ended here.
    SetEvent(release_);
    if (launcher_.hProcess != nullptr) {
        if (Running())
            TerminateProcess(launcher_.hProcess, 99);
        EXPECT_EQ(WaitForSingleObject(launcher_.hProcess, HangGuardMs()), WAIT_OBJECT_0) << "the launcher did not end";
    }
    ForgetLauncher();
    CloseHandle(release_);
    std::string why;
    EXPECT_TRUE(PutBackKeys(why)) << "the registry is not as the run found it: " << why;
    // A program's files can go once it has ended: wait for that.
    for (const std::string& path : placed_) {
        std::wstring wide = Wide(path, CP_ACP);
        EXPECT_TRUE(Eventually([&] { return RemoveFile(wide); })) << "left " << path << " behind: error "
                                                                  << GetLastError();
    }
    RemoveFolder();
}

void PlacedLauncher::MoveTo(const std::string& folder)
{
    RemoveFolder();
    folder_.clear();
    bool outside = !InWorkFolder(folder);
    if (outside)
        SKIP_UNLESS(WritesSystemFolders(), OnlyWithSystemFolders);
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
        if (GetLastError() == ERROR_ALREADY_EXISTS)
            GTEST_SKIP() << folder << " is there already, and a row never touches what it did not make";
        FAIL() << folder << ": error " << GetLastError();
    }
    folder_ = folder;
    std::string why;
    if (outside)
        ASSERT_TRUE(RecordMadeFolder(Wide(folder, CP_ACP), why)) << why;
    PlaceProgram("launcher.exe", "launcher.exe");
    program_ = LauncherPath();
}

void PlacedLauncher::PlaceProgram(const char* builtName, const char* programName)
{
    std::string notUsed = WhyNotUsed(builtName);
    if (!notUsed.empty())
        FAIL() << notUsed;
    std::string path = folder_ + "\\" + programName;
    ASSERT_TRUE(CopyWritable(Wide(ProgramFolder() + "\\" + builtName, CP_ACP), Wide(path, CP_ACP), false))
        << builtName << " as " << path << ": error " << GetLastError();
    placed_.push_back(path);
}

void PlacedLauncher::PlaceAt(const char* builtName, const std::string& path)
{
    std::string source = ProgramFolder() + "\\" + builtName, why = WhyNotUsed(builtName);
    if (!why.empty())
        FAIL() << why;
    if (!InWorkFolder(path)) {
        SKIP_UNLESS(WritesSystemFolders(), OnlyWithSystemFolders);
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << path << " is there already, and a row never overwrites what it did not place";
        // Written down first: a run stopped before the row's end leaves it to be put back.
        ASSERT_TRUE(RecordFile(Wide(path, CP_ACP), Wide(source, CP_ACP), why)) << why;
    }
    if (!CopyWritable(Wide(source, CP_ACP), Wide(path, CP_ACP), true)) {
        if (GetLastError() == ERROR_FILE_EXISTS)
            GTEST_SKIP() << path << " is there already, and a row never overwrites what it did not place";
        FAIL() << builtName << " as " << path << ": error " << GetLastError();
    }
    placed_.push_back(path);
}

void PlacedLauncher::UseRelocatingLoader()
{
    PlaceProgram("relocating_loader.exe", "relocating_loader.exe");
    program_ = folder_ + "\\relocating_loader.exe";
}

void PlacedLauncher::RemoveFolder()
{
    if (folder_.empty())
        return;
    std::wstring folder = Wide(folder_, CP_ACP);
    EXPECT_TRUE(Eventually([&] { return RemoveTree(folder); })) << "the row's folder " << folder_ << " stays";
}

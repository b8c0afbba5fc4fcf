// The run's work folder and its copies of the kit's programs.
#include "work_folder.h"

#include "files.h"
#include "registry.h"
#include "text.h"
#include "this_machine.h"

#include <windows.h>

std::string MakeWorkFolder(const std::string& parent)
{
    // The P keeps out entries inherited from the parent; OICI passes these on to what is made
    // inside.
    std::string access = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    // An elevated run leaves its own user out, so that user's unelevated programs cannot write
    // here; an unelevated run needs the entry itself.
    if (!Machine().elevated)
        access += "(A;OICI;FA;;;" + CurrentUserSid() + ")";
    return MakeOwnFolder(parent + "launcher-tests-" + std::to_string(GetCurrentProcessId()), access);
}

// Empty until a caller assigns through the reference; the functions below read it anew at each
// call.
std::string& WorkFolder()
{
    static std::string folder;
    return folder;
}

std::string ProgramFolder()
{
    return WorkFolder() + "\\programs";
}

// The kit's programs that rows start or place, by their names beside the
// suite; those marked optional a kit may lack (the Wine runs stage them).
const struct {
    const char* name;
    bool optional;
} KitPrograms[] = {{"launcher.exe", false},           {"launcher_system_codepage.exe", false},
                   {"recording_child.exe", false},    {"recording_child_x64.exe", false},
                   {"relocating_loader.exe", false},  {"value_reader_x64.exe", false},
                   {"planted_library.dll", true},     {"signing-test\\launcher-signed.exe", true}};

bool CopyKitPrograms(std::string& why)
{
    std::wstring programs = Wide(ProgramFolder(), CP_ACP);
    CreateDirectoryW(programs.c_str(), nullptr);
    // CreateDirectoryW makes one level only, so the parent comes first.
    CreateDirectoryW((programs + L"\\signing-test").c_str(), nullptr);
    for (const auto& program : KitPrograms) {
        std::wstring from = ThisProgramsFolder() + L"\\" + Wide(program.name), to = programs + L"\\" + Wide(program.name);
        // A required program that is missing still goes to the copy, whose failure ends the loop.
        if (program.optional && GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (!CopyWritable(from, to, true)) {
            why = "cannot copy " + Utf8(from) + " into the work folder: error " + std::to_string(GetLastError());
            return false;
        }
    }
    return true;
}

bool InWorkFolder(const std::string& path)
{
    // The added backslash matters: with C:\T\run-1 as work folder, C:\T\run-12\a.exe is outside,
    // and so is C:\T\run-1 itself. Case must match.
    return path.compare(0, WorkFolder().size() + 1, WorkFolder() + "\\") == 0;
}

bool& WritesSystemFolders()
{
    static bool asked = false;
    return asked;
}

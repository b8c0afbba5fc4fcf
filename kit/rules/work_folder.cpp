// The run's work folder and its copies of the kit's programs.
#include "rules/work_folder.h"

#include "windows/files.h"
#include "rules/kit_programs.h"
#include "windows/registry.h"
#include "windows/text.h"
#include "rules/this_machine.h"

#include <windows.h>

#include <map>

std::string MakeWorkFolder(const std::string& parent)
{
    std::string access = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (!Machine().elevated)
        access += "(A;OICI;FA;;;" + CurrentUserSid() + ")";
    return MakeOwnFolder(parent + "launcher-tests-" + std::to_string(GetCurrentProcessId()), access);
}

std::string& WorkFolder()
{
    static std::string folder;
    return folder;
}

std::string ProgramFolder()
{
    return WorkFolder() + "\\programs";
}

// Why a program of the kit's is not used, by its name.
static std::map<std::string, std::string>& NotUsed()
{
    static std::map<std::string, std::string> notUsed;
    return notUsed;
}

bool CopyKitPrograms(std::string& why)
{
    std::wstring programs = Wide(ProgramFolder(), CP_ACP);
    CreateDirectoryW(programs.c_str(), nullptr);
    CreateDirectoryW((programs + L"\\signing-test").c_str(), nullptr);
    NotUsed().clear();
    for (size_t i = 0; i < KitProgramCount; ++i) {
        const KitProgram& program = KitPrograms[i];
        std::wstring from = ThisProgramsFolder() + L"\\" + Wide(program.name), to = programs + L"\\" + Wide(program.name);
        if (program.optional && GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (!CopyWritable(from, to, true)) {
            why = "cannot copy " + Utf8(from) + " into the work folder: error " + std::to_string(GetLastError());
            return false;
        }
        // Elevated, a program is started as administrator, so only the bytes
        // built are: the copy is checked, not the file beside the suite,
        // which another program may change meanwhile.
        std::string bytes;
        if (Machine().elevated && (!ReadWholeFile(to, bytes) || BuiltSha256(bytes) != program.sha256)) {
            NotUsed()[program.name] = Utf8(from) + " is not the program this kit was built with, so an elevated run "
                                                   "does not use it";
            RemoveFile(to);
        }
    }
    return true;
}

std::string WhyNotUsed(const std::string& program)
{
    auto notUsed = NotUsed().find(program);
    return notUsed == NotUsed().end() ? "" : notUsed->second;
}

std::vector<std::string> ProgramsNotUsed()
{
    std::vector<std::string> reasons;
    for (const auto& notUsed : NotUsed())
        reasons.push_back(notUsed.second);
    return reasons;
}

bool InWorkFolder(const std::string& path)
{
    return path.compare(0, WorkFolder().size() + 1, WorkFolder() + "\\") == 0;
}

bool& WritesSystemFolders()
{
    static bool asked = false;
    return asked;
}

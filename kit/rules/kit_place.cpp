// Who may change the kit's folder and files, read from their owners and
// access lists.
#include "rules/kit_place.h"

#include "windows/files.h"
#include "windows/registry.h"
#include "windows/text.h"
#include "rules/this_machine.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

namespace {

// NT SERVICE\TrustedInstaller, which owns Windows' own files.
const wchar_t TrustedInstallerSid[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Compares by SID, so account names in any language do not matter. Should the installer's SID not
// convert, installer stays null, LocalFree accepts that, and the account counts as an outsider.
bool AdministersTheKit(PSID sid)
{
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    PSID installer = nullptr;
    bool isInstaller = ConvertStringSidToSidW(TrustedInstallerSid, &installer) && EqualSid(sid, installer);
    LocalFree(installer);
    return isInstaller;
}

// Falls back from domain and name to the SID's text, then to a fixed phrase, so a message has
// something to print for a deleted account. An empty domain leaves no backslash: "Everyone" rather
// than "\Everyone".
std::string AccountName(PSID sid)
{
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return Narrow(domainSize > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name), CP_ACP);
    wchar_t* text = nullptr;
    std::string named = ConvertSidToStringSidW(sid, &text) ? Narrow(text, CP_ACP) : "an account this cannot name";
    LocalFree(text);
    return named;
}

// Adds to who, once each, whoever else may change the file or folder.
void OthersWhoMayChange(const std::wstring& path, std::vector<std::string>& who)
{
    auto add = [&](const std::string& name) {
        if (std::find(who.begin(), who.end(), name) == who.end())
            who.push_back(name);
    };
    // owner and access point into descriptor, which is why it alone is freed, and only after the
    // last use of both.
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &access, nullptr, &descriptor);
    // An access list that cannot be read counts against the kit instead of being passed over.
    if (error != ERROR_SUCCESS) {
        add("anyone, as far as this can tell (the access list of " + Narrow(path, CP_ACP) + " cannot be read: error "
            + std::to_string(error) + ")");
        return;
    }
    // Wine makes a file's owner and its owner's entry up from the Unix
    // file: they say nothing of who may change it there.
    bool ownerMadeUp = !Machine().keepsFileAccessLists;
    if (!ownerMadeUp && !AdministersTheKit(owner))
        add(AccountName(owner) + " (an owner)");
    // No list at all grants everyone everything, whereas an empty list grants nothing and adds
    // nobody below.
    if (access == nullptr)
        add("Everyone (no access list)");
    for (DWORD i = 0; access != nullptr && i < access->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        // Allowed is 0 and denied is 1; higher types can be laid out differently, so no SID is
        // looked for in them and they are reported.
        if (!GetAce(access, i, reinterpret_cast<void**>(&ace)) || ace->AceType > ACCESS_DENIED_ACE_TYPE) {
            add("whoever an entry of a kind this does not read names");
            continue;
        }
        // Denials are not set off against grants, so an account may be named although a denial
        // stops it. An inherit-only entry does not apply to the object it stands on.
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE || (ace->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        // One bit of ChangeRights is enough.
        if ((allowed->Mask & ChangeRights) != 0 && !AdministersTheKit(sid) && !(ownerMadeUp && EqualSid(sid, owner)))
            add(AccountName(sid));
    }
    LocalFree(descriptor);
}

}  // namespace

// Gathers names from the folder's own access list and from those of the files in it into one list,
// so an account found on ten files is named once.
std::string WhoElseMayChangeTheKit()
{
    if (InASandbox())
        return "";
    std::wstring kit = ThisProgramsFolder();
    std::vector<std::string> who;
    OthersWhoMayChange(kit, who);
    WIN32_FIND_DATAW found;
    HANDLE files = FindFirstFileW((kit + L"\\*").c_str(), &found);
    // "." and ".." carry the directory attribute and are skipped with the subfolders, which are
    // not entered.
    for (BOOL more = files != INVALID_HANDLE_VALUE; more; more = FindNextFileW(files, &found)) {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            OthersWhoMayChange(kit + L"\\" + found.cFileName, who);
    }
    if (files != INVALID_HANDLE_VALUE)
        FindClose(files);
    if (who.empty())
        return "";
    std::string names;
    for (const std::string& name : who)
        names += (names.empty() ? "" : ", ") + name;
    return "Elevated, the kit runs as an administrator, but " + names + " may change its folder, "
           + Narrow(kit, CP_ACP) + ", or the files in it, and so what an administrator runs: copy the kit into a "
           "folder below Program Files, or into one made for it from an elevated prompt with "
           "\"mkdir C:\\LauncherKit\" and \"icacls C:\\LauncherKit /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F "
           "*S-1-5-18:(OI)(CI)F\", and run it there";
}

// Files and folders: removal without following links, writable copies, a
// file's hash, a folder of one's own and whether others may change one.
#include "windows/files.h"

#include "windows/text.h"

#include <aclapi.h>
#include <sddl.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

std::wstring ThisProgramsFolder()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
    return path.substr(0, path.rfind(L'\\'));
}

bool IsLink(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool RemoveFile(const std::wstring& path)
{
    // Setting a link's attributes would set those of what it leads to.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) != 0;
}

bool RemoveTree(const std::wstring& folder)
{
    // A link is removed, never what it leads to, and its attributes are left
    // alone: setting them would set those of what it leads to.
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return RemoveDirectoryW(folder.c_str()) != 0;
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
                RemoveFile(path);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(folder.c_str());
    return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool CopyWritable(const std::wstring& from, const std::wstring& to, bool failIfExists)
{
    return CopyFileW(from.c_str(), to.c_str(), failIfExists) && SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    char buffer[65536];
    DWORD read = 0;
    BOOL whole = TRUE;
    while ((whole = ReadFile(file, buffer, sizeof buffer, &read, nullptr)) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return whole != FALSE;
}

std::wstring Sha256(const std::string& bytes)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[32];
    DWORD size = sizeof digest;
    bool made = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)
                && CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)
                && CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0)
                && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash != 0)
        CryptDestroyHash(hash);
    if (provider != 0)
        CryptReleaseContext(provider, 0);
    return made ? Hex(digest, size) : L"";
}

std::wstring FileSha256(const std::wstring& path)
{
    std::string bytes;
    return ReadWholeFile(path, bytes) ? Sha256(bytes) : L"";
}

bool WindowsVerifiesSignature(const std::wstring& path)
{
    // WINTRUST from the system folder, by its full path: the folder a
    // program is started from may hold a stranger's library of that name.
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    HMODULE wintrust = length > 0 && length < MAX_PATH
                           ? LoadLibraryW((std::wstring(system, length) + L"\\wintrust.dll").c_str())
                           : nullptr;
    using Verify = LONG(WINAPI*)(HWND, GUID*, void*);
    auto verify = wintrust == nullptr ? nullptr
                                      : reinterpret_cast<Verify>(
                                            reinterpret_cast<void (*)()>(GetProcAddress(wintrust, "WinVerifyTrust")));
    if (verify == nullptr) {
        if (wintrust != nullptr)
            FreeLibrary(wintrust);
        return false;
    }
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    bool verified = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data) == ERROR_SUCCESS;
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    FreeLibrary(wintrust);
    return verified;
}

std::string MakeOwnFolder(const std::string& base, const std::string& access)
{
    return Narrow(MakeOwnFolder(Wide(base, CP_ACP), Wide(access)), CP_ACP);
}

std::wstring MakeOwnFolder(const std::wstring& base, const std::wstring& access)
{
    SECURITY_ATTRIBUTES ownList = {sizeof ownList, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(access.c_str(), SDDL_REVISION_1,
                                                              &ownList.lpSecurityDescriptor, nullptr))
        return L"";
    std::wstring made;
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
        std::wstring folder = attempt == 0 ? base : base + L"-" + std::to_wstring(attempt);
        if (CreateDirectoryW(folder.c_str(), &ownList))
            made = folder;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    LocalFree(ownList.lpSecurityDescriptor);
    return made;
}

std::string WhyOthersMayChange(HANDLE folder)
{
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &access, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return "its access list cannot be read";
    auto administers = [](PSID sid) {
        return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid);
    };
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    std::string why;
    if (!administers(owner))
        why = "its owner is neither Administrators nor SYSTEM";
    else if (access == nullptr || !(control & SE_DACL_PROTECTED))
        why = "its access list is missing or inherited";
    for (DWORD i = 0; why.empty() && i < access->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(access, i, reinterpret_cast<void**>(&ace)) || ace->AceType > ACCESS_DENIED_ACE_TYPE)
            why = "its access list holds entries of a kind the run never makes";
        else if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
            if ((allowed->Mask & ChangeRights) != 0 && !administers(&allowed->SidStart))
                why = "its access list lets others than Administrators and SYSTEM change it";
        }
    }
    LocalFree(descriptor);
    return why;
}

std::string AnsiFolder(std::wstring folder)
{
    if (folder.empty() || folder.size() >= MAX_PATH)
        return "";
    if (folder.back() != L'\\')
        folder += L'\\';
    std::string exact = ExactAnsi(folder);
    if (!exact.empty())
        return exact;
    wchar_t shortForm[MAX_PATH + 1];
    DWORD length = GetShortPathNameW(folder.c_str(), shortForm, MAX_PATH + 1);
    return length == 0 || length > MAX_PATH ? std::string() : ExactAnsi(std::wstring(shortForm, length));
}

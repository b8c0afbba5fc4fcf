// Files and folders: removal without following links, writable copies, a
// file's hash, a folder of one's own and whether others may change one.
#include "files.h"

#include "text.h"

#include <aclapi.h>
#include <sddl.h>
#include <wincrypt.h>

// The returned length excludes the terminator, so resize cuts the buffer to the path itself. The
// folder comes back without a trailing backslash, and empty if the query fails.
std::wstring ThisProgramsFolder()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
    return path.substr(0, path.rfind(L'\\'));
}

bool IsLink(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool RemoveFile(const std::wstring& path)
{
    // Setting a link's attributes would set those of what it leads to.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    // DeleteFileW refuses a read-only file, so the attribute is cleared first.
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
            // Following ".." would climb into the parent and empty that too. In a do-while,
            // continue still runs the condition, so the search moves on.
            if (name == L"." || name == L"..")
                continue;
            // A link to a folder carries the directory attribute as well, so it goes to
            // RemoveTree, which removes it without entering it.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                RemoveFile(path);
        } while (FindNextFileW(search, &found));
        // An open search holds a handle on the folder, so it is closed before the folder is
        // removed.
        FindClose(search);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(folder.c_str());
    // Failures further down need no tracking: anything left inside keeps RemoveDirectoryW from
    // succeeding, and the folder is then still there.
    return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool CopyWritable(const std::wstring& from, const std::wstring& to, bool failIfExists)
{
    // CopyFileW carries the read-only attribute over to the copy, so it is cleared there.
    return CopyFileW(from.c_str(), to.c_str(), failIfExists) && SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
}

std::wstring FileSha256(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"";
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    bool whole = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)
                 && CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
    BYTE buffer[65536];
    DWORD read = 0;
    while (whole && (whole = ReadFile(file, buffer, sizeof buffer, &read, nullptr) != 0) && read > 0)
        whole = CryptHashData(hash, buffer, read, 0) != 0;
    BYTE digest[32];
    DWORD size = sizeof digest;
    whole = whole && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash != 0)
        CryptDestroyHash(hash);
    if (provider != 0)
        CryptReleaseContext(provider, 0);
    CloseHandle(file);
    return whole ? Hex(digest, size) : L"";
}

std::string MakeOwnFolder(const std::string& base, const std::string& access)
{
    SECURITY_ATTRIBUTES ownList = {sizeof ownList, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(access.c_str(), SDDL_REVISION_1,
                                                              &ownList.lpSecurityDescriptor, nullptr))
        return "";
    std::string made;
    // Tries base, then base-1 up to base-99. A folder that already exists is never taken over, so
    // the result is newly made with the given access list. Any other error ends the search, and
    // the result is then empty.
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
        std::string folder = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (CreateDirectoryA(folder.c_str(), &ownList))
            made = folder;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    LocalFree(ownList.lpSecurityDescriptor);
    return made;
}

// An empty result means no objection was found. It asks about an open handle, so the answer
// concerns that very folder even if its path is later renamed.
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
    const DWORD changes = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD
                          | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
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
        // The allow and deny types are 0 and 1, so anything above is refused. Deny entries pass
        // unexamined, since they only take rights away.
        if (!GetAce(access, i, reinterpret_cast<void**>(&ace)) || ace->AceType > ACCESS_DENIED_ACE_TYPE)
            why = "its access list holds entries of a kind the run never makes";
        else if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
            if ((allowed->Mask & changes) != 0 && !administers(&allowed->SidStart))
                why = "its access list lets others than Administrators and SYSTEM change it";
        }
    }
    // owner and access point into the descriptor, so it is freed only after their last use.
    LocalFree(descriptor);
    return why;
}

std::string AnsiFolder(std::wstring folder)
{
    // At most 259 characters pass, and the added backslash makes 260, which still fits the buffer
    // of MAX_PATH + 1 with a terminator.
    if (folder.empty() || folder.size() >= MAX_PATH)
        return "";
    if (folder.back() != L'\\')
        folder += L'\\';
    std::string exact = ExactAnsi(folder);
    if (!exact.empty())
        return exact;
    wchar_t shortForm[MAX_PATH + 1];
    DWORD length = GetShortPathNameW(folder.c_str(), shortForm, MAX_PATH + 1);
    // On success the length excludes the terminator; if the buffer is too small it is the size
    // needed, which is above MAX_PATH. The short form may still have no exact ANSI spelling, so
    // callers must expect an empty result.
    return length == 0 || length > MAX_PATH ? std::string() : ExactAnsi(std::wstring(shortForm, length));
}

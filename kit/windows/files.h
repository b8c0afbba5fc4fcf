// Files and folders as the kit's programs handle them: a link removed as
// itself, never what it leads to; copies that can be removed; a file's
// SHA-256; a new folder with an access list of its own, and whether others
// may change one; a folder as an 8-bit program names it.
#pragma once

#include <windows.h>

#include <string>

// The folder this program was started from.
std::wstring ThisProgramsFolder();
bool IsLink(const std::wstring& path);
// Removes a file, read-only or not, and a link as itself, never touching
// what it leads to; true once it is gone.
bool RemoveFile(const std::wstring& path);
// Removes a folder and everything in it, read-only files too; true once it is gone.
bool RemoveTree(const std::wstring& folder);
// Copies a file and clears the read-only mark a copy from a disc or by some
// copy tools carries, so the copy can be replaced and removed.
bool CopyWritable(const std::wstring& from, const std::wstring& to, bool failIfExists);
// A file's bytes; false where it cannot be read whole.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
// The SHA-256 of bytes, or of a file, in hex; empty where it cannot be made.
std::wstring Sha256(const std::string& bytes);
std::wstring FileSha256(const std::wstring& path);
// Windows verifies the program's signature: it is whole and made by a
// certificate that chains to a root this machine trusts.
bool WindowsVerifiesSignature(const std::wstring& path);
// A new folder, BASE or else BASE-<n>, never one that is there, made with
// this access list (in SDDL); empty where none can be made.
std::string MakeOwnFolder(const std::string& base, const std::string& access);
std::wstring MakeOwnFolder(const std::wstring& base, const std::wstring& access);
// What lets someone change a file or folder, or its owner or access list.
const DWORD ChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD
                           | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// Why someone besides Administrators and SYSTEM may change the folder or
// what is in it; empty where nobody may.
std::string WhyOthersMayChange(HANDLE folder);
// A folder with its trailing backslash, as an 8-bit program can name it:
// exactly in the ANSI code page, or else by its short form; empty where
// neither names it exactly (a name outside the code page on a volume
// without short names).
std::string AnsiFolder(std::wstring folder);

// Text as the kit's programs handle it: in UTF-8, in the system's ANSI code
// page, or wide (UTF-16), turned from one into another; bytes as hex.
#pragma once

#include <windows.h>

#include <string>

std::wstring Wide(const std::string& text, UINT codePage = CP_UTF8);
std::string Narrow(const std::wstring& wide, UINT codePage);
inline std::string Utf8(const std::wstring& wide)
{
    return Narrow(wide, CP_UTF8);
}
// As the suite prints it: in the system's ANSI code page.
inline std::string Ansi(const std::wstring& wide)
{
    return Narrow(wide, CP_ACP);
}
// The 8-bit form of a wide path, or empty where it does not convert back to
// the same path (a character the code page lacks, or a best-fit look-alike).
std::string ExactAnsi(const std::wstring& path);
// Equal but for case, as Windows compares names.
bool SameText(const std::wstring& one, const std::wstring& other);
std::wstring Hex(const BYTE* bytes, size_t size);
// False where the text is not hex, two digits a byte.
bool FromHex(const std::wstring& hex, std::string& bytes);

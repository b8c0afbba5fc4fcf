// Text conversions, and bytes as hex.
#include "windows/text.h"

#include <cwchar>

std::wstring Wide(const std::string& text, UINT codePage)
{
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage)
{
    int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], length, nullptr,
                        nullptr);
    return narrow;
}

std::string ExactAnsi(const std::wstring& path)
{
    std::string narrow = Narrow(path, CP_ACP);
    return Wide(narrow, CP_ACP) == path ? narrow : std::string();
}

std::wstring Hex(const BYTE* bytes, size_t size)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring hex;
    for (size_t i = 0; i < size; ++i)
        hex += std::wstring{digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    return hex;
}

bool FromHex(const std::wstring& hex, std::string& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t at = 0; at < hex.size(); at += 2) {
        wchar_t* end = nullptr;
        std::wstring pair = hex.substr(at, 2);
        bytes += static_cast<char>(std::wcstoul(pair.c_str(), &end, 16));
        if (*end != L'\0')
            return false;
    }
    return true;
}

bool SameText(const std::wstring& one, const std::wstring& other)
{
    return lstrcmpiW(one.c_str(), other.c_str()) == 0;
}

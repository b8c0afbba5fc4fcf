// The hash a kit program's copy must have, taken of bytes any user may have
// chosen: where its headers point before or past its bytes, or its
// certificate table starts inside its headers or past its end, the bytes are
// no program built, and nothing is read or written outside them.
#include "windows/files.h"
#include "rules/kit_programs.h"
#include "windows/text.h"
#include "rules/work_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

enum class Headers { AsBuilt, BeforeTheBytes, PastTheEnd, AtTheLargestOffset };
enum class CertificateTable { None, AtTheStart, OverItsOwnEntry, PastTheEnd, Appended };

struct Tampering {
    const char* name;
    Headers headers;
    CertificateTable table;
    bool built;  // still the program built, its signature taken off
};

void PrintTo(const Tampering& row, std::ostream* out)
{
    *out << row.name;
}

void Put(std::string& bytes, size_t at, LONG value)
{
    std::memcpy(&bytes[at], &value, sizeof value);
}

// The launcher's bytes with its headers moved, or a certificate table named, as the row says.
std::string Tampered(std::string bytes, const Tampering& row)
{
    LONG headers = 0;
    std::memcpy(&headers, bytes.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof headers);
    size_t entry = static_cast<size_t>(headers) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER)
                   + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory)
                   + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
    LONG size = static_cast<LONG>(bytes.size());
    switch (row.headers) {
    case Headers::AsBuilt: break;
    case Headers::BeforeTheBytes: Put(bytes, offsetof(IMAGE_DOS_HEADER, e_lfanew), -headers); break;
    case Headers::PastTheEnd: Put(bytes, offsetof(IMAGE_DOS_HEADER, e_lfanew), size + 16); break;
    case Headers::AtTheLargestOffset: Put(bytes, offsetof(IMAGE_DOS_HEADER, e_lfanew), 0x7FFFFFFF); break;
    }
    const LONG tableSize = 16;
    switch (row.table) {
    case CertificateTable::None: break;
    case CertificateTable::AtTheStart: Put(bytes, entry, 0); break;
    case CertificateTable::OverItsOwnEntry: Put(bytes, entry, static_cast<LONG>(entry)); break;
    case CertificateTable::PastTheEnd: Put(bytes, entry, size + 16); break;
    case CertificateTable::Appended:
        Put(bytes, entry, size);
        bytes.append(tableSize, '\x5A');
        break;
    }
    if (row.table != CertificateTable::None)
        Put(bytes, entry + sizeof(DWORD), tableSize);
    return bytes;
}

class KitProgramHash : public ::testing::TestWithParam<Tampering> {};

TEST_P(KitProgramHash, IsTheBuiltOnesOnlyWhereTheHeadersHoldWithinTheBytes)
{
    std::string why = WhyNotUsed("launcher.exe"), built;
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(ReadWholeFile(Wide(ProgramFolder() + "\\launcher.exe", CP_ACP), built)) << "error " << GetLastError();
    ASSERT_FALSE(BuiltSha256(built).empty()) << "launcher.exe as built is not read as a program";

    std::wstring hash = BuiltSha256(Tampered(built, GetParam()));

    if (GetParam().built)
        EXPECT_EQ(Ansi(hash), Ansi(BuiltSha256(built))) << "its signature taken off, it is not the launcher built";
    else
        EXPECT_EQ(Ansi(hash), "") << "vouched for bytes whose headers point outside them";
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, KitProgramHash,
    ::testing::Values(Tampering{"HeadersBeforeTheBytes", Headers::BeforeTheBytes, CertificateTable::None, false},
                      Tampering{"HeadersPastTheEnd", Headers::PastTheEnd, CertificateTable::None, false},
                      Tampering{"HeadersAtTheLargestOffset", Headers::AtTheLargestOffset, CertificateTable::None, false},
                      Tampering{"CertificateTableAtTheStart", Headers::AsBuilt, CertificateTable::AtTheStart, false},
                      Tampering{"CertificateTableOverItsOwnEntry", Headers::AsBuilt, CertificateTable::OverItsOwnEntry,
                                false},
                      Tampering{"CertificateTablePastTheEnd", Headers::AsBuilt, CertificateTable::PastTheEnd, false},
                      Tampering{"CertificateTableAppended", Headers::AsBuilt, CertificateTable::Appended, true}),
    [](const ::testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

}  // namespace

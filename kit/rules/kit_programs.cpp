// A program's bytes as built, with its signature taken off.
#include "rules/kit_programs.h"

#include "windows/files.h"

#include <windows.h>

#include <cstring>

namespace {

// The PE checksum: the file's 16-bit words summed with their carries, its
// own field left out, plus the file's length.
DWORD PeChecksum(const std::string& bytes, size_t checksumAt)
{
    unsigned long long sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        if (i == checksumAt || i == checksumAt + 2)
            continue;
        unsigned word = static_cast<unsigned char>(bytes[i]);
        if (i + 1 < bytes.size())
            word |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<DWORD>(sum + bytes.size());
}

}  // namespace

std::wstring BuiltSha256(std::string bytes)
{
    // Any user may have chosen these bytes: every offset read from them is
    // checked against their length before it is used, and a sum of offsets
    // stays below it plus a header's size, so none wraps around.
    IMAGE_DOS_HEADER dos;
    if (bytes.size() < sizeof dos)
        return L"";
    std::memcpy(&dos, bytes.data(), sizeof dos);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 || static_cast<size_t>(dos.e_lfanew) > bytes.size())
        return L"";
    // The checksum and the data directories sit at the same places in 32-bit and 64-bit headers' starts.
    size_t optional = static_cast<size_t>(dos.e_lfanew) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    size_t checksumAt = optional + offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum);
    WORD magic = 0;
    if (bytes.size() < optional + sizeof(IMAGE_OPTIONAL_HEADER64))
        return L"";
    std::memcpy(&magic, bytes.data() + optional, sizeof magic);
    size_t directories = optional + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
                                         ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                         : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
    size_t securityAt = directories + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
    IMAGE_DATA_DIRECTORY security;
    std::memcpy(&security, bytes.data() + securityAt, sizeof security);
    if (security.Size == 0)
        return Sha256(bytes);
    // Inside the headers it would cut away the very places written below; past the end it is no table.
    if (security.VirtualAddress < securityAt + sizeof security || security.VirtualAddress > bytes.size())
        return L"";
    bytes.resize(security.VirtualAddress);
    std::memset(&bytes[securityAt], 0, sizeof security);
    DWORD checksum = PeChecksum(bytes, checksumAt);
    std::memcpy(&bytes[checksumAt], &checksum, sizeof checksum);
    return Sha256(bytes);
}

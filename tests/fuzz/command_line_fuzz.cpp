// Feeds arbitrary command lines to the tail derivation and the command
// composition, each in a buffer of exactly its size so that any read past the
// terminator shows, and checks what must hold for every input. The first
// byte picks the code page: odd for a double-byte one (Shift-JIS lead bytes),
// even for a single-byte one.
#include "child_run/child_run.h"
#include "launcher/argument_tail.h"
#include "stand_in.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

std::set<BYTE> ShiftJisLeadBytes()
{
    std::set<BYTE> lead;
    for (int byte = 0x81; byte <= 0x9F; ++byte)
        lead.insert(static_cast<BYTE>(byte));
    for (int byte = 0xE0; byte <= 0xFC; ++byte)
        lead.insert(static_cast<BYTE>(byte));
    return lead;
}

bool IsBlank(unsigned char byte)
{
    return byte >= 0x01 && byte <= 0x20;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const std::set<BYTE> doubleByte = ShiftJisLeadBytes();
    stand_in::Reset();
    stand_in::script().leadBytes = (data[0] & 1) != 0 ? doubleByte : std::set<BYTE>{};
    stand_in::script().programs = {};  // both refused, so both commands are composed

    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t length = strnlen(bytes, size - 1);
    std::unique_ptr<char[]> line(new char[length + 1]);
    std::memcpy(line.get(), bytes, length);
    line[length] = '\0';

    ArgumentTail tail = DeriveArgumentTail(line.get());

    Require(tail >= line.get() && tail <= line.get() + length, "the tail lies inside the command line");
    size_t tailLength = std::strlen(tail);
    Require(tail + tailLength == line.get() + length, "the tail runs to the line's end");
    Require(!IsBlank(static_cast<unsigned char>(*tail)), "the tail starts with no blank or control byte");
    if (line[0] != '"') {
        size_t nameEnd = 0;
        while (static_cast<unsigned char>(line[nameEnd]) > 0x20)
            ++nameEnd;
        size_t tailStart = nameEnd;
        while (IsBlank(static_cast<unsigned char>(line[tailStart])))
            ++tailStart;
        Require(tail == line.get() + tailStart, "an unquoted name ends at its first byte of 0x20 or less");
    }

    ChildLaunch launch = LaunchChildProgram(tail);
    Require(launch.attempt == LaunchAttempt::None, "no program is there to start");
    std::vector<stand_in::Call> starts = stand_in::CallsTo("CreateProcessA");
    Require(starts.size() == 2, "both commands are tried");
    Require(starts[0].Argument("command line") == std::string("ovd-temp-pak-wx905.exe /a") + tail,
            "the primary command is its fixed text and the whole tail");
    Require(starts[1].Argument("command line") == std::string("pakwx905.EXE /a") + tail,
            "the fallback command is its fixed text and the whole tail");
    Require(stand_in::Unreleased().empty(), "the command buffer is released");
    return 0;
}

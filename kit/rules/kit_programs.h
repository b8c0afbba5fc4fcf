// The kit's programs that rows start or place, each with the SHA-256 of the
// bytes this kit was built with, carried inside the suite (the build writes
// the table): a copy of one is used only where it is those bytes, a signed
// one once its signature is taken off.
#pragma once

#include <cstddef>
#include <string>

struct KitProgram {
    const char* name;       // its path beside the suite
    const wchar_t* sha256;  // of the bytes built
    bool optional;          // a kit may lack it (only the Wine runs stage it)
};

extern const KitProgram KitPrograms[];
extern const size_t KitProgramCount;

// The SHA-256 of a program's bytes as built: with any signature taken off
// (its certificate table, the table's place in the headers, and the checksum
// made anew over what is left), as the unsigned build has them. Empty where
// the bytes are no program file.
std::wstring BuiltSha256(std::string bytes);

#include "launcher/argument_tail.h"
#include "platform_test.h"

#include <cstring>
#include <memory>
#include <set>

namespace {

struct TailCase {
    const char* name;
    const char* commandLine;
    const char* tail;
    std::set<BYTE> leadBytes;
};

void PrintTo(const TailCase& tailCase, std::ostream* out)
{
    *out << tailCase.name;
}

class ArgumentTailTest : public PlatformTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(ArgumentTailTest, IsTheCommandLineLessItsProgramName)
{
    const TailCase& row = GetParam();
    stand_in::script().leadBytes = row.leadBytes;
    // An exact-size copy, so a read past the terminator shows under a sanitizer.
    size_t size = std::strlen(row.commandLine) + 1;
    std::unique_ptr<char[]> line(new char[size]);
    std::memcpy(line.get(), row.commandLine, size);

    ArgumentTail tail = DeriveArgumentTail(line.get());

    EXPECT_STREQ(tail, row.tail);
    // The tail is the line's own end, not a copy.
    EXPECT_EQ(tail, line.get() + size - 1 - std::strlen(row.tail));
}

const TailCase TailCases[] = {
    {"EmptyLine", "", ""},
    {"NameAlone", "launcher.exe", ""},
    {"NameAndOneWord", "launcher.exe /x", "/x"},
    {"QuotedPathWithBlanksThenThreeBlanks", "\"C:\\Program Files\\Torb\\launcher.exe\"   alpha  beta", "alpha  beta"},
    {"TabAfterName", "launcher.exe\tword", "word"},
    {"ControlBytesAfterNameSkipped", "launcher.exe\x01\x1f\x20word", "word"},
    {"ControlByteEndsUnquotedName", "launcher\x07word", "word"},
    {"UnclosedQuoteTakesTheWholeLine", "\"C:\\a b\\launcher.exe word", ""},
    {"EmptyQuotedName", "\"\" word", "word"},
    {"NoBlankNeededAfterClosingQuote", "\"C:\\t\\l.exe\"word  x", "word  x"},
    {"OnlyBlanksAfterName", "launcher.exe   \t ", ""},
    {"TrailingBlanksKept", "launcher.exe a b  ", "a b  "},
    {"QuotesInsideTailKept", "launcher.exe \"two words\" \"", "\"two words\" \""},
    {"HighBytesBelongToUnquotedName", "lanc\xe9r\xa0\xff.exe tail\xe9", "tail\xe9"},
    {"TrailByteThatLooksLikeQuoteStaysInName", "\"C:\\\x81\"x.exe\" tail", "tail", {0x81}},
    {"SameLineWithoutLeadBytesEndsAtThatQuote", "\"C:\\\x81\"x.exe\" tail", "x.exe\" tail"},
    {"LeadByteSwallowsClosingQuoteAtEnd", "\"C:\\l\x81\" tail", "", {0x81}},
    {"LeadByteBeforeTerminatorReadsNoFurther", "\"C:\\l\x81", "", {0x81}},
    {"LeadBytesIgnoredOutsideQuotes", "l\x81 tail", "tail", {0x81}},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, ArgumentTailTest, ::testing::ValuesIn(TailCases), CaseName());

}  // namespace

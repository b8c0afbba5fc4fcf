/*
 * Runs RecordExtrasLocation against scripted Windows calls and checks which calls it makes, in
 * what order and with what arguments. A test fills script() first, makes the one call under test,
 * then reads the recorded calls back through CallNames, CallTo and CallsTo. Script and record are
 * shared state, which the fixture resets around each test. The cases cover a normal write,
 * directories of several lengths, and a failure at the directory query, the key creation and the
 * value write.
 */
#include "extras_location/extras_location.h"
#include "platform_test.h"

namespace {

using stand_in::CallNames;
using stand_in::CallsTo;
using stand_in::CallTo;
using stand_in::script;

class ExtrasLocationTest : public PlatformTest {};

TEST_F(ExtrasLocationTest, WritesTheDirectoryUnderItsOwnKeyAndFlushesIt)
{
    script().currentDirectory = "C:\\Games\\Torb";

    RecordExtrasLocation();

    EXPECT_EQ(CallNames(), Names({"GetCurrentDirectoryA", "RegCreateKeyExA", "RegSetValueExA", "RegFlushKey",
                                  "RegCloseKey"}));
    EXPECT_TRUE(HasArguments(CallTo("GetCurrentDirectoryA"), {{"buffer length", "780"}}));
    stand_in::Call create = CallTo("RegCreateKeyExA");
    EXPECT_TRUE(HasArguments(create, {{"root", "0x80000001"},
                                      {"sub key", "TORB_EXTENSION_PATH"},
                                      {"reserved", "0x0"},
                                      {"class", "EXTRAS LOCATION"},
                                      {"options", "0x0"},
                                      {"access", "0x2001F"},
                                      {"security attributes", "NULL"}}));
    stand_in::Call set = CallTo("RegSetValueExA");
    // The path has 13 characters, and the data size of 14 counts its terminator. The explicit
    // length keeps that zero byte in the expected string, which a plain literal would drop.
    EXPECT_TRUE(HasArguments(set, {{"value name", "Extension path"},
                                   {"reserved", "0x0"},
                                   {"type", "0x1"},
                                   {"data", std::string("C:\\Games\\Torb", 14)},
                                   {"data size", "14"}}));
    // The key is taken from the write itself, so the flush and the close must name the same key,
    // whatever value it has.
    std::string key = set.Argument("key");
    EXPECT_TRUE(HasArguments(CallTo("RegFlushKey"), {{"key", key}}));
    EXPECT_TRUE(HasArguments(CallTo("RegCloseKey"), {{"key", key}}));
    ExpectEverythingReleased();
}

std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    while (times-- > 0)
        repeated += text;
    return repeated;
}

struct DirectoryCase {
    const char* name;
    std::string directory;
};

class StoredDirectoryTest : public ExtrasLocationTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(StoredDirectoryTest, IsStoredExactlyWithItsTerminator)
{
    script().currentDirectory = GetParam().directory;

    RecordExtrasLocation();

    // Stops the test unless there was exactly one write, so the comparison below has a single call
    // to look at.
    ASSERT_EQ(CallsTo("RegSetValueExA").size(), 1u);
    std::string stored = GetParam().directory + '\0';
    EXPECT_TRUE(HasArguments(CallTo("RegSetValueExA"),
                             {{"data", stored}, {"data size", std::to_string(stored.size())}}));
    EXPECT_TRUE(CallsTo("MessageBoxA").empty());
}

// With the terminator, LongestThatFits takes 3 + 776 + 1 = 780 bytes, exactly the buffer length.
// The last case is 259 characters, but 3 + 256 * 3 + 1 = 772 bytes.
INSTANTIATE_TEST_SUITE_P(Directories, StoredDirectoryTest,
                         ::testing::Values(DirectoryCase{"DriveRoot", "C:\\"},
                                           DirectoryCase{"TenCharacters", "C:\\abcdefg"},
                                           DirectoryCase{"NetworkShare", "\\\\server\\share\\torb"},
                                           DirectoryCase{"LongestThatFits", "C:\\" + std::string(776, 'd')},
                                           DirectoryCase{"Utf8OfTheLongestPath",
                                                         "C:\\" + Repeated("\xe6\x97\xa5", 256)}),
                         CaseName());

TEST_F(ExtrasLocationTest, UnreadableDirectoryIsReportedAndNothingIsWritten)
{
    for (bool tooLong : {false, true}) {
        SCOPED_TRACE(tooLong ? "directory needs more than 780 bytes" : "directory query fails");
        // SetUp runs once per test, not once per round, so without this reset the second round
        // would also see the calls of the first.
        stand_in::Reset();
        script().currentDirectoryFails = !tooLong;
        // 3 + 777 characters and a terminator make 781 bytes, one more than the buffer takes.
        script().currentDirectory = "C:\\" + std::string(777, 'd');

        RecordExtrasLocation();

        EXPECT_EQ(CallNames(), Names({"GetCurrentDirectoryA", "LoadLibraryA", "LoadLibraryA", "MessageBoxA"}));
        EXPECT_TRUE(IsErrorBox(CallTo("MessageBoxA"), "Failure getting current directory.\n\n"));
    }
}

TEST_F(ExtrasLocationTest, RefusedKeyShowsOneBoxAndWritesNothing)
{
    script().createKeyResult = ERROR_ACCESS_DENIED;

    RecordExtrasLocation();

    EXPECT_EQ(CallNames(),
              Names({"GetCurrentDirectoryA", "RegCreateKeyExA", "LoadLibraryA", "LoadLibraryA", "MessageBoxA"}));
    EXPECT_TRUE(IsErrorBox(CallTo("MessageBoxA"), "Failure createing registry key.\n\n"));
    // No key was obtained here, so closing one would count as a bad release.
    ExpectEverythingReleased();
}

TEST_F(ExtrasLocationTest, FailedWriteIsStillFlushedAndClosedWithoutABox)
{
    script().setValueResult = ERROR_ACCESS_DENIED;

    RecordExtrasLocation();

    EXPECT_EQ(CallNames(), Names({"GetCurrentDirectoryA", "RegCreateKeyExA", "RegSetValueExA", "RegFlushKey",
                                  "RegCloseKey"}));
    ExpectEverythingReleased();
}

}  // namespace

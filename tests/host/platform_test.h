// Shared by the host tests: a fixture that starts every test from a fresh
// stand-in, assertions that read like a sentence when an argument is off, and
// the names of table cases.
#pragma once

#include "stand_in.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { stand_in::Reset(); }
    void TearDown() override { stand_in::Reset(); }

    // Every handle, key and block obtained was released exactly once.
    static void ExpectEverythingReleased()
    {
        EXPECT_TRUE(stand_in::Unreleased().empty()) << stand_in::Unreleased().size() << " left unreleased";
        EXPECT_TRUE(stand_in::BadReleases().empty()) << "released what was not held: " << stand_in::BadReleases()[0];
    }
};

// Fails with e.g. "CreateProcessA creation flags: got 0x0, want 0x4000A00".
inline ::testing::AssertionResult HasArguments(const stand_in::Call& call,
                                               const std::vector<std::pair<std::string, std::string>>& expected)
{
    std::string mismatches;
    for (const auto& [name, want] : expected) {
        std::string got = call.Argument(name);
        if (got != want)
            mismatches += call.function + " " + name + ": got \"" + got + "\", want \"" + want + "\"\n";
    }
    return mismatches.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << mismatches;
}

// The launcher's one kind of box: no owner, titled "Error", an OK button and the error icon.
inline ::testing::AssertionResult IsErrorBox(const stand_in::Call& call, const std::string& text)
{
    return HasArguments(call, {{"owner", "NULL"}, {"text", text}, {"title", "Error"}, {"style", "0x10"}});
}

inline std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

// Names each case of a table test by its name field.
struct CaseName {
    template <typename TestParamInfo>
    std::string operator()(const TestParamInfo& info) const
    {
        return info.param.name;
    }
};

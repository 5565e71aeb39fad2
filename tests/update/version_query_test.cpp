/*
 * Runs QueryVersion against a virtual unit and checks both the text made from its result and what
 * went over the line. Each row of VersionCases sets up one unit; the parameterised test queries it
 * with a recorder in place of the real pause, then checks the text, the pause, the request frame
 * and the closed port. A separate test queries an empty path, with no unit involved.
 */
#include "session_fixture.h"
#include "update/version_query.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct VersionCase {
    const char* name;
    VirtualUnitOptions unit;
    std::optional<std::string> text; // empty: the query fails
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VersionCase; without it a failing case would be printed as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

VirtualUnitOptions Unit(std::array<std::uint8_t, 9> bytes, int length = 15, bool silent = false) {
    VirtualUnitOptions options;
    options.versionBytes = bytes;
    options.identificationAnswerLength = length;
    options.silent = silent;
    return options;
}

// Nine different values, so that a swapped group or byte shows: 1 to 3 come out as MSGCat, 4 to 6
// as SW, 7 to 9 as OS.
const std::array<std::uint8_t, 9> kCounting = {1, 2, 3, 4, 5, 6, 7, 8, 9};

std::vector<VersionCase> VersionCases() {
    return {
        {"SwComesFirstOsHasTwoDigits", Unit(kCounting),
         "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n"},
        {"NumbersUpTo255AreNotCut", Unit({255, 0, 10, 100, 200, 255, 100, 7, 0}),
         "Received Version Data:\n\nSW:\t100.200.255\nMSGCat:\t255.0.10\nOS:\t100.07.00\n"},
        {"LongerAnswerShowsItsFirst15Bytes", Unit(kCounting, 16),
         "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n"},
        {"FourteenBytesFail", Unit(kCounting, 14), std::nullopt},
        {"SilentUnitFails", Unit(kCounting, 15, true), std::nullopt},
    };
}

class VersionQueryTable : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionQueryTable, FormatsTheAnswerOrFails) {
    const auto& c = GetParam();
    VirtualUnit unit(c.unit);
    RecordedPauses pauses;
    CComPort port;

    const auto result = QueryVersion(port, unit.DevicePath(), pauses.Function());
    EXPECT_EQ(VersionResultText(result), c.text.value_or("Cannot read version info!"));
    EXPECT_EQ(result.version.has_value(), c.text.has_value());
    // The one pause of a second is expected in the failing rows too.
    EXPECT_EQ(pauses.Take(), (std::vector<std::chrono::milliseconds>{1000ms}));

    // Must end the test on failure, because front() below needs at least one frame.
    ASSERT_TRUE(unit.WaitForFrames(1, 2s));
    // The last byte is the low byte of the sum of the five before it: 0x2A3 gives 0xA3.
    EXPECT_EQ(unit.Report().lastFrames.front(),
              (std::vector<std::uint8_t>{0x82, 0x77, 0xF1, 0x1A, 0x9F, 0xA3}));
    // The port is closed again, so that the next session opens whichever port is chosen then.
    EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
}

// The row names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, VersionQueryTable, testing::ValuesIn(VersionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VersionQuery, WithoutAPortItFailsWithThePortsReason) {
    RecordedPauses pauses;
    CComPort port;
    const auto result = QueryVersion(port, "", pauses.Function());
    EXPECT_EQ(VersionResultText(result), "Cannot read version info!");
    EXPECT_EQ(result.failure, VersionFailure::PortError);
    EXPECT_TRUE(result.reason);
    EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
}

} // namespace

#include "cli/output/exit_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OutcomeCase {
    UpdateOutcome outcome;
    ExitCode code;
};

void PrintTo(const OutcomeCase& testCase, std::ostream* out) {
    *out << OutcomeName(testCase.outcome);
}

class ExitCodeTableTest : public testing::TestWithParam<OutcomeCase> {};

// A verdict that arrived stands, whether or not Ctrl-C came meanwhile.
TEST_P(ExitCodeTableTest, MapsTheOutcomeWithOrWithoutInterruption) {
    EXPECT_EQ(ExitCodeForOutcome(GetParam().outcome, false), GetParam().code);
    EXPECT_EQ(ExitCodeForOutcome(GetParam().outcome, true), GetParam().code);
}

// Three different outcomes share Unit: no connection, a refusal and a failed update. Stopped gives
// Interrupted even when the flag is false.
INSTANTIATE_TEST_SUITE_P(EveryWayASessionEnds, ExitCodeTableTest,
                         testing::Values(OutcomeCase{UpdateOutcome::Complete, ExitCode::Ok},
                                         OutcomeCase{UpdateOutcome::PortError, ExitCode::Port},
                                         OutcomeCase{UpdateOutcome::FileError, ExitCode::File},
                                         OutcomeCase{UpdateOutcome::NoConnection, ExitCode::Unit},
                                         OutcomeCase{UpdateOutcome::Refused, ExitCode::Unit},
                                         OutcomeCase{UpdateOutcome::Failed, ExitCode::Unit},
                                         OutcomeCase{UpdateOutcome::Stopped,
                                                     ExitCode::Interrupted}));

TEST(ExitCodeTest, NoSessionAtAll) {
    // Only without an outcome does the flag decide: the same empty value gives Unit or
    // Interrupted.
    EXPECT_EQ(ExitCodeForOutcome(std::nullopt, false), ExitCode::Unit);
    EXPECT_EQ(ExitCodeForOutcome(std::nullopt, true), ExitCode::Interrupted);
}

TEST(ExitCodeTest, SeveralSessionsGiveTheFirstFailureInPortOrder) {
    using enum ExitCode;
    EXPECT_EQ(CombinedExitCode(std::vector<ExitCode>{Ok, Ok, Ok}), Ok);
    // Position decides, not the number: Unit (5) stands before Port (3) and wins. Ok entries are
    // passed over wherever they stand.
    EXPECT_EQ(CombinedExitCode(std::vector<ExitCode>{Ok, Unit, Port}), Unit);
    EXPECT_EQ(CombinedExitCode(std::vector<ExitCode>{Interrupted, Ok, Unit}), Interrupted);
}

TEST(ExitCodeTest, CodesAreTheDocumentedNumbers) {
    // Scripts can test these numbers, so reordering the enum must not shift them.
    EXPECT_EQ(static_cast<int>(ExitCode::Ok), 0);
    EXPECT_EQ(static_cast<int>(ExitCode::Usage), 2);
    EXPECT_EQ(static_cast<int>(ExitCode::Port), 3);
    EXPECT_EQ(static_cast<int>(ExitCode::File), 4);
    EXPECT_EQ(static_cast<int>(ExitCode::Unit), 5);
    EXPECT_EQ(static_cast<int>(ExitCode::Interrupted), 6);
}

} // namespace

#include "cli/exit_codes.h"

#include "update/status_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FinalStatusCase {
    std::string status;
    ExitCode code;
};

void PrintTo(const FinalStatusCase& testCase, std::ostream* out) {
    *out << testCase.status;
}

class ExitCodeTableTest : public testing::TestWithParam<FinalStatusCase> {};

TEST_P(ExitCodeTableTest, MapsTheLastStatusText) {
    EXPECT_EQ(ExitCodeForSession(GetParam().status, false), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayASessionEnds, ExitCodeTableTest,
    testing::Values(
        FinalStatusCase{std::string(status_text::kUpdateComplete), ExitCode::Ok},
        FinalStatusCase{std::string(status_text::kOpenPortError), ExitCode::Port},
        FinalStatusCase{std::string(status_text::kOpenFileError), ExitCode::File},
        FinalStatusCase{std::string(status_text::kFileTooLarge), ExitCode::File},
        FinalStatusCase{std::string(status_text::kFileReadError), ExitCode::File},
        FinalStatusCase{std::string(status_text::kNoConnectionStopping), ExitCode::Unit},
        FinalStatusCase{"Communication Error! Wrong response on open session. RXB: 5",
                        ExitCode::Unit},
        FinalStatusCase{std::string(status_text::kNoConnectionStopCommunication), ExitCode::Unit},
        FinalStatusCase{"ERROR: Invalid response: 127. Stopping update!", ExitCode::Unit},
        FinalStatusCase{std::string(status_text::kUpdateFailed), ExitCode::Unit},
        FinalStatusCase{"No connection. Retry 4... RXB: 0", ExitCode::Unit},
        FinalStatusCase{"Waiting for response... 7", ExitCode::Unit},
        // The success text alone is not success: the session has not said "complete" yet.
        FinalStatusCase{std::string(status_text::kUpdateSuccessful), ExitCode::Unit},
        FinalStatusCase{"Session is Open!", ExitCode::Unit}));

TEST(ExitCodeTest, NoStatusAtAllIsNoConnection) {
    EXPECT_EQ(ExitCodeForSession(std::nullopt, false), ExitCode::Unit);
}

TEST(ExitCodeTest, InterruptionCountsUnlessTheUpdateHadCompleted) {
    EXPECT_EQ(ExitCodeForSession("45% completed. Upload frame No. 12", true),
              ExitCode::Interrupted);
    EXPECT_EQ(ExitCodeForSession(status_text::kOpenPortError, true), ExitCode::Interrupted);
    EXPECT_EQ(ExitCodeForSession(std::nullopt, true), ExitCode::Interrupted);
    EXPECT_EQ(ExitCodeForSession(status_text::kUpdateComplete, true), ExitCode::Ok);
}

TEST(ExitCodeTest, CodesAreTheDocumentedNumbers) {
    EXPECT_EQ(static_cast<int>(ExitCode::Ok), 0);
    EXPECT_EQ(static_cast<int>(ExitCode::Usage), 2);
    EXPECT_EQ(static_cast<int>(ExitCode::Port), 3);
    EXPECT_EQ(static_cast<int>(ExitCode::File), 4);
    EXPECT_EQ(static_cast<int>(ExitCode::Unit), 5);
    EXPECT_EQ(static_cast<int>(ExitCode::Interrupted), 6);
}

TEST(StatusFormatTest, NumbersStandInForTheirDirectives) {
    EXPECT_TRUE(
        MatchesStatusFormat("No connection. Retry 10... RXB: 3", status_text::kNoConnectionRetry));
    EXPECT_TRUE(
        MatchesStatusFormat("Waiting for response... -1", status_text::kWaitingForResponse));
    EXPECT_TRUE(
        MatchesStatusFormat("100% completed. Upload frame No. 3", status_text::kBlockAcknowledged));
}

TEST(StatusFormatTest, RefusesTextsThatOnlyStartAlike) {
    EXPECT_FALSE(
        MatchesStatusFormat("No connection. Retry x... RXB: 3", status_text::kNoConnectionRetry));
    EXPECT_FALSE(
        MatchesStatusFormat("No connection. Retry 1... RXB: ", status_text::kNoConnectionRetry));
    EXPECT_FALSE(
        MatchesStatusFormat("Waiting for response... 7 more", status_text::kWaitingForResponse));
    EXPECT_FALSE(
        MatchesStatusFormat("100 completed. Upload frame No. 3", status_text::kBlockAcknowledged));
    EXPECT_FALSE(MatchesStatusFormat("ERROR opening COM port", status_text::kOpenPortError));
}

} // namespace

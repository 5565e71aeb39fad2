#include "cli/console_reporter.h"

#include "cli/latency_hint.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

struct ReporterFixture : testing::Test {
    std::ostringstream out;
    std::ostringstream err;

    ConsoleReporter Reporter(OutputFormat format) {
        return ConsoleReporter(out, err,
                               {.format = format,
                                .devicePath = "/dev/ttyUSB1",
                                .latencyTimer = UsbLatencyTimer{.adapter = "ttyUSB1"}});
    }
};

TEST_F(ReporterFixture, TextModeWritesStatusLinesAndNothingElse) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    reporter.PostUpdateStatus("Session is Open!");
    reporter.PostUpdateStatus("100% completed. Upload frame No. 1");
    reporter.PostUpdateProgress(100);
    reporter.Finish();

    EXPECT_EQ(out.str(), "Session is Open!\n100% completed. Upload frame No. 1\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(ReporterFixture, DetailsGoToStderrAndTheOutcomeIsKept) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    EXPECT_FALSE(reporter.Outcome());
    reporter.PostUpdateStatus("Update failed! Please switch off and on ignition and try again!");
    reporter.PostUpdateDetail("unit refused service 0x37: reason 0x72 generalProgrammingFailure");
    reporter.PostUpdateOutcome(UpdateOutcome::Failed);

    EXPECT_EQ(out.str(), "Update failed! Please switch off and on ignition and try again!\n");
    EXPECT_EQ(err.str(), "  unit refused service 0x37: reason 0x72 generalProgrammingFailure\n");
    EXPECT_EQ(reporter.Outcome(), UpdateOutcome::Failed);
}

TEST_F(ReporterFixture, JsonModeWritesBothEventsInOrder) {
    ConsoleReporter reporter = Reporter(OutputFormat::Json);
    reporter.PostUpdateStatus("33% completed. Upload frame No. 1");
    reporter.PostUpdateProgress(33);

    EXPECT_EQ(out.str(), "{\"event\":\"status\",\"text\":\"33% completed. Upload frame No. 1\"}\n"
                         "{\"event\":\"progress\",\"percent\":33}\n");
}

TEST_F(ReporterFixture, SlowAcknowledgementsGiveTheLatencyHintOnceOnStderr) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    // Well above four times the wire time between any two acknowledgements.
    for (int block = 1; block <= kLatencyHintAfterBlocks + 5; ++block) {
        reporter.PostUpdateProgress(block);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    EXPECT_EQ(out.str(), "");
    const std::string hint = err.str();
    EXPECT_NE(hint.find("latency_timer"), std::string::npos) << hint;
    EXPECT_EQ(hint.find("hint:"), hint.rfind("hint:")) << "given more than once";
}

TEST_F(ReporterFixture, FastAcknowledgementsGiveNoHint) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    for (int block = 1; block <= 2 * kLatencyHintAfterBlocks; ++block) {
        reporter.PostUpdateProgress(block);
    }
    EXPECT_EQ(err.str(), "");
}

} // namespace

#include "cli/console_reporter.h"

#include "cli/latency_hint.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct ReporterFixture : testing::Test {
    OutputQueue queue;
    std::string out;
    std::string err;
    std::string log;

    ConsoleReporter Reporter(OutputFormat format, bool logging = false, bool prefixPort = false) {
        return ConsoleReporter(queue, {.format = format,
                                       .log = logging,
                                       .port = "/dev/ttyUSB1",
                                       .prefixPort = prefixPort,
                                       .devicePath = "/dev/ttyUSB1",
                                       .latencyTimer = UsbLatencyTimer{.adapter = "ttyUSB1"}});
    }

    // What the main thread would write, by stream.
    void Collect() {
        for (const OutputChunk& chunk : queue.TakeAll()) {
            (chunk.target == OutputTarget::Out   ? out
             : chunk.target == OutputTarget::Err ? err
                                                 : log) += chunk.text;
        }
    }
};

TEST_F(ReporterFixture, TextModeQueuesStatusLinesAndNothingElse) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    reporter.PostUpdateStatus("Session is Open!");
    reporter.PostUpdateStatus("100% completed. Upload frame No. 1");
    reporter.PostUpdateProgress(100);
    reporter.Finish();
    Collect();

    EXPECT_EQ(out, "Session is Open!\n100% completed. Upload frame No. 1\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(log, "");
}

TEST_F(ReporterFixture, SeveralPortsPrefixEveryTextLineWithThePort) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text, false, true);
    reporter.PostUpdateStatus("Session is Open!");
    reporter.PostUpdateDetail("unit refused service 0x36");
    reporter.Message("interrupted");
    Collect();

    EXPECT_EQ(out, "/dev/ttyUSB1: Session is Open!\n");
    EXPECT_EQ(err, "/dev/ttyUSB1:   unit refused service 0x36\n"
                   "veltor-update: /dev/ttyUSB1: interrupted\n");
}

TEST_F(ReporterFixture, DetailsGoToStderrAndTheEndIsKept) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    EXPECT_FALSE(reporter.Outcome());
    reporter.PostUpdateStatus("Update failed! Please switch off and on ignition and try again!");
    reporter.PostUpdateDetail("unit refused service 0x37: reason 0x72 generalProgrammingFailure");
    reporter.PostUpdateTally({.blocksAcknowledged = 7, .retries = 2});
    reporter.PostUpdateOutcome(UpdateOutcome::Failed);
    Collect();

    EXPECT_EQ(out, "Update failed! Please switch off and on ignition and try again!\n");
    EXPECT_EQ(err, "  unit refused service 0x37: reason 0x72 generalProgrammingFailure\n");
    EXPECT_EQ(reporter.Outcome(), UpdateOutcome::Failed);
    EXPECT_EQ(reporter.Tally().blocksAcknowledged, 7);
    EXPECT_EQ(reporter.Tally().retries, 2);
    EXPECT_TRUE(reporter.EndedAt());
}

struct EventRoute {
    std::string name;
    OutputFormat format;
    bool logging;
    bool jsonOnStdout;
};

class ReporterRouteTest : public ReporterFixture, public testing::WithParamInterface<EventRoute> {};

// The log gets the same events as --json shows, whatever stdout shows.
TEST_P(ReporterRouteTest, JsonEventsGoWhereAsked) {
    const EventRoute& route = GetParam();
    ConsoleReporter reporter = Reporter(route.format, route.logging);
    reporter.PostUpdateStatus("33% completed. Upload frame No. 1");
    reporter.PostUpdateProgress(33);
    Collect();

    const std::string json = route.jsonOnStdout ? out : log;
    const auto lines = json.substr(0, json.find('\n'));
    EXPECT_TRUE(lines.starts_with(R"({"event":"status","time":")")) << json;
    EXPECT_NE(json.find(R"("port":"/dev/ttyUSB1","text":"33% completed. Upload frame No. 1"})"
                        "\n"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("port":"/dev/ttyUSB1","percent":33})"
                        "\n"),
              std::string::npos)
        << json;
    if (route.logging && route.jsonOnStdout) {
        EXPECT_EQ(out, log);
    }
    if (!route.logging) {
        EXPECT_EQ(log, "");
    }
    if (!route.jsonOnStdout) {
        EXPECT_EQ(out, "33% completed. Upload frame No. 1\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, ReporterRouteTest,
                         testing::Values(EventRoute{"JsonOnly", OutputFormat::Json, false, true},
                                         EventRoute{"TextWithLog", OutputFormat::Text, true, false},
                                         EventRoute{"JsonWithLog", OutputFormat::Json, true, true}),
                         [](const testing::TestParamInfo<EventRoute>& info) {
                             return info.param.name;
                         });

TEST_F(ReporterFixture, SlowAcknowledgementsGiveTheLatencyHintOnceOnStderr) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    // Well above four times the wire time between any two acknowledgements.
    for (int block = 1; block <= kLatencyHintAfterBlocks + 5; ++block) {
        reporter.PostUpdateProgress(block);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    Collect();

    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("latency_timer"), std::string::npos) << err;
    EXPECT_EQ(err.find("hint:"), err.rfind("hint:")) << "given more than once";
}

TEST_F(ReporterFixture, FastAcknowledgementsGiveNoHint) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    for (int block = 1; block <= 2 * kLatencyHintAfterBlocks; ++block) {
        reporter.PostUpdateProgress(block);
    }
    Collect();
    EXPECT_EQ(err, "");
}

} // namespace

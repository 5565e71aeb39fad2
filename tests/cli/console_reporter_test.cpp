#include "cli/output/console_reporter.h"

#include "cli/output/latency_hint.h"
#include "link/link_error.h"
#include "update/status_texts.h"

#include <gtest/gtest.h>

namespace st = status_text;
using namespace update_event;

namespace {

// Multiplies before the integer division, so block 1 of 3 gives 100 / 3 = 33 and block 2 gives 66;
// dividing first would give 0 for both. blocks must not be 0.
BlockAcknowledged Ack(int block, int blocks) {
    return {.block = block, .blocks = blocks, .percent = block * 100 / blocks};
}

struct ReporterFixture : testing::Test {
    // The reporters are locals of the test bodies, so this member outlives them.
    OutputQueue queue;
    std::string out;
    std::string err;
    std::string log;

    ConsoleReporter Reporter(OutputFormat format, bool logging = false, bool prefixPort = false,
                             bool logBlocks = false) {
        return ConsoleReporter(queue, {.format = format,
                                       .log = logging,
                                       .logBlocks = logBlocks,
                                       .port = "/dev/ttyUSB1",
                                       .prefixPort = prefixPort,
                                       .devicePath = "/dev/ttyUSB1",
                                       .latencyTimer = UsbLatencyTimer{.adapter = "ttyUSB1"},
                                       .now = [this] { return clock; }});
    }

    // The reporter's time, moved by the tests.
    std::chrono::steady_clock::time_point clock{};

    // What the main thread would write, by stream.
    void Collect() {
        // The nested conditional picks one of the three strings as an lvalue, so += changes the
        // member itself. A target that is neither Out nor Err lands in log. Text is appended, so
        // chunks keep the order in which TakeAll gives them.
        for (const OutputChunk& chunk : queue.TakeAll()) {
            (chunk.target == OutputTarget::Out   ? out
             : chunk.target == OutputTarget::Err ? err
                                                 : log) += chunk.text;
        }
    }
};

// Compares the three streams whole, so an extra line, such as a progress event in text mode, would
// fail the test.
TEST_F(ReporterFixture, TextModeQueuesStatusLinesAndNothingElse) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    reporter.PostUpdateEvent(SessionOpened{});
    reporter.PostUpdateEvent(Ack(1, 1));
    reporter.Finish();
    Collect();

    EXPECT_EQ(out, st::SessionOpen() + "\n" + st::BlockAcknowledged(100, 1) + "\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(log, "");
}

// The two kinds of stderr line place the port differently: a detail has it at the very start,
// before its two-space indent, while a tool message has it after the program name.
TEST_F(ReporterFixture, SeveralPortsPrefixEveryTextLineWithThePort) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text, false, true);
    reporter.PostUpdateEvent(SessionOpened{});
    reporter.PostUpdateEvent(UnitRefused{{.service = 0x36, .reason = 0x22}});
    reporter.Message("interrupted");
    Collect();

    EXPECT_EQ(out, "/dev/ttyUSB1: " + st::SessionOpen() + "\n");
    EXPECT_EQ(err, "/dev/ttyUSB1:   unit refused service 0x36: reason 0x22 conditionsNotCorrect\n"
                   "veltor-update: /dev/ttyUSB1: interrupted\n");
}

// The refusal is posted as an event and stands again in the result, yet stderr must hold it once:
// SessionEnded stores the result and adds no text of its own.
TEST_F(ReporterFixture, DetailsGoToStderrAndTheEndIsKept) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    EXPECT_FALSE(reporter.Result());
    const NegativeAnswer refusal{.service = 0x37, .reason = 0x72};
    reporter.PostUpdateEvent(TransferExitRefused{});
    reporter.PostUpdateEvent(UnitRefused{refusal});
    UpdateResult ended;
    ended.outcome = UpdateOutcome::Failed;
    ended.refusal = refusal;
    ended.tally = {.blocksAcknowledged = 7, .retries = 2};
    reporter.PostUpdateEvent(SessionEnded{ended});
    Collect();

    EXPECT_EQ(out, st::UpdateFailed() + "\n");
    EXPECT_EQ(err, "  unit refused service 0x37: reason 0x72 generalProgrammingFailure\n");
    // An ASSERT, since the lines below dereference the result and must not run without one.
    ASSERT_TRUE(reporter.Result());
    EXPECT_EQ(reporter.Result()->outcome, UpdateOutcome::Failed);
    EXPECT_EQ(reporter.Result()->tally.blocksAcknowledged, 7);
    EXPECT_EQ(reporter.Result()->tally.retries, 2);
    EXPECT_TRUE(reporter.EndedAt());
}

// A port that went away ends the session with its reason on stderr, and in the events.
TEST_F(ReporterFixture, ALostPortsReasonIsShownBesideTheLastText) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text, true);
    reporter.PostUpdateEvent(NoConnection{SessionPhase::Transfer});
    reporter.PostUpdateEvent(LineFault{LinkError::PortLost});
    Collect();

    EXPECT_EQ(out, st::NoConnectionStopCommunication() + "\n");
    EXPECT_EQ(err, "  the port went away: the adapter was unplugged\n");
    // Log lines also carry values that change from run to run, so only fragments are looked for.
    // The brace that ends the second fragment shows that the text is the last field of its event.
    EXPECT_NE(log.find(R"("event":"detail")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("text":"the port went away: the adapter was unplugged"})"),
              std::string::npos)
        << log;
}

// The first four members name the case and set up the reporter; jsonOnStdout is the expectation
// that selects the checks on stdout.
struct EventRoute {
    std::string name;
    OutputFormat format;
    bool logging;
    bool logBlocks;
    bool jsonOnStdout;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const EventRoute& route, std::ostream* out) {
    *out << route.name;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class ReporterRouteTest : public ReporterFixture, public testing::WithParamInterface<EventRoute> {};

// The log gets the events --json shows, whatever stdout shows; those of each acknowledged block
// only with logBlocks.
TEST_P(ReporterRouteTest, JsonEventsGoWhereAsked) {
    const EventRoute& route = GetParam();
    ConsoleReporter reporter = Reporter(route.format, route.logging, false, route.logBlocks);
    reporter.PostUpdateEvent(SessionOpened{});
    reporter.PostUpdateEvent(Ack(1, 3));
    Collect();

    // The expected fragments start at the port, behind the time, which the test cannot know.
    // Everything from there to the end of the line is fixed, because RunId gives the run of this
    // process.
    const std::string fields = R"("port":"/dev/ttyUSB1","run":")" + RunId() + R"(",)";
    const std::string opened = fields + R"("text":")" + st::SessionOpen() + "\"}\n";
    const std::string blockStatus = fields + R"("text":")" + st::BlockAcknowledged(33, 1) + "\"}\n";
    const std::string blockProgress = fields + R"("percent":33})" + "\n";
    if (route.jsonOnStdout) {
        EXPECT_TRUE(out.starts_with(R"({"event":"status","time":")")) << out;
        for (const std::string& event : {opened, blockStatus, blockProgress}) {
            EXPECT_TRUE(Contains(out, event)) << out;
        }
    } else {
        EXPECT_EQ(out, st::SessionOpen() + "\n" + st::BlockAcknowledged(33, 1) + "\n");
    }
    // Without logging nothing may reach the log, and the checks below would fail on an empty
    // string.
    if (!route.logging) {
        EXPECT_EQ(log, "");
        return;
    }
    // The first event comes from SessionOpened, not from a block, so this holds with and without
    // logBlocks.
    EXPECT_TRUE(log.starts_with(R"({"event":"status","time":")")) << log;
    EXPECT_TRUE(Contains(log, opened)) << log;
    EXPECT_EQ(Contains(log, blockStatus), route.logBlocks) << log;
    EXPECT_EQ(Contains(log, blockProgress), route.logBlocks) << log;
    // With the block events logged too, both streams show the same events. The comparison includes
    // the time, so an event must carry one and the same time on both.
    if (route.logBlocks && route.jsonOnStdout) {
        EXPECT_EQ(out, log);
    }
}

// Text without a log is missing here because TextModeQueuesStatusLinesAndNothingElse covers it.
// The names become parts of test names, so they must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Routes, ReporterRouteTest,
    testing::Values(EventRoute{"JsonOnly", OutputFormat::Json, false, false, true},
                    EventRoute{"TextWithLog", OutputFormat::Text, true, false, false},
                    EventRoute{"TextWithLogBlocks", OutputFormat::Text, true, true, false},
                    EventRoute{"JsonWithLog", OutputFormat::Json, true, false, true},
                    EventRoute{"JsonWithLogBlocks", OutputFormat::Json, true, true, true}),
    [](const testing::TestParamInfo<EventRoute>& info) { return info.param.name; });

struct PriorityCase {
    std::string name;
    UpdateEvent event;
    OutputPriority priority;
};

void PrintTo(const PriorityCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ReporterPriorityTest : public ReporterFixture,
                             public testing::WithParamInterface<PriorityCase> {};

// What a reader who falls behind may miss: the texts of a step have the step's priority, in
// text mode as with --json and --log; a progress event is progress, also for a refused block.
TEST_P(ReporterPriorityTest, TheTextsOfAStepHaveItsPriority) {
    for (const OutputFormat format : {OutputFormat::Text, OutputFormat::Json}) {
        ConsoleReporter reporter = Reporter(format, true);
        reporter.PostUpdateEvent(GetParam().event);
        const std::vector<OutputChunk> chunks = queue.TakeAll();
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(chunks.empty());
        for (const OutputChunk& chunk : chunks) {
            // A progress event is recognised by its JSON text. BlockRefused, for example, expects
            // Verdict for its texts but Progress for such an event.
            const bool progressEvent =
                chunk.text.find(R"("event":"progress")") != std::string::npos;
            EXPECT_EQ(chunk.priority,
                      progressEvent ? OutputPriority::Progress : GetParam().priority)
                << chunk.text;
        }
    }
}

// Only the acknowledged block is Progress. Opening the session, waiting for an answer and a unit
// asking for time are Normal; the failures and the completed update are Verdict. A new event
// belongs in this table with its priority.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReporterPriorityTest,
    testing::Values(
        PriorityCase{"BlockAcknowledged", Ack(2, 3), OutputPriority::Progress},
        PriorityCase{"SessionOpened", SessionOpened{}, OutputPriority::Normal},
        PriorityCase{"BlockAnswerAwaited", BlockAnswerAwaited{3}, OutputPriority::Normal},
        PriorityCase{"UnitAskedForTime", UnitAskedForTime{}, OutputPriority::Normal},
        PriorityCase{"PortOpenFailed", PortOpenFailed{}, OutputPriority::Verdict},
        PriorityCase{"BlockRefused", BlockRefused{.answerCode = 0x7F}, OutputPriority::Verdict},
        PriorityCase{"NoConnection", NoConnection{SessionPhase::Transfer}, OutputPriority::Verdict},
        PriorityCase{"UnitRefused", UnitRefused{{.service = 0x36, .reason = 0x22}},
                     OutputPriority::Verdict},
        PriorityCase{"LineFault", LineFault{LinkError::PortLost}, OutputPriority::Verdict},
        PriorityCase{"UpdateCompleted", UpdateCompleted{}, OutputPriority::Verdict},
        PriorityCase{"TransferExitRefused", TransferExitRefused{}, OutputPriority::Verdict}),
    [](const testing::TestParamInfo<PriorityCase>& info) { return info.param.name; });

TEST_F(ReporterFixture, ToolMessagesAreVerdicts) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    reporter.Message("interrupted: the session was stopped and the port closed");
    const std::vector<OutputChunk> chunks = queue.TakeAll();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks.front().priority, OutputPriority::Verdict);
}

TEST_F(ReporterFixture, SlowAcknowledgementsGiveTheLatencyHintOnceOnStderr) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    // Well above four times the wire time between any two acknowledgements.
    const int blocks = kLatencyHintAfterBlocks + 5;
    for (int block = 1; block <= blocks; ++block) {
        reporter.PostUpdateEvent(Ack(block, blocks));
        clock += std::chrono::milliseconds(25);
    }
    Collect();

    EXPECT_NE(err.find("latency_timer"), std::string::npos) << err;
    EXPECT_EQ(err.find("hint:"), err.rfind("hint:")) << "given more than once";
}

TEST_F(ReporterFixture, FastAcknowledgementsGiveNoHint) {
    ConsoleReporter reporter = Reporter(OutputFormat::Text);
    const int blocks = 2 * kLatencyHintAfterBlocks;
    // At the wire's own pace: a transfer-data frame and its acknowledgement take 3.8 ms.
    for (int block = 1; block <= blocks; ++block) {
        reporter.PostUpdateEvent(Ack(block, blocks));
        clock += std::chrono::microseconds(3900);
    }
    Collect();
    EXPECT_EQ(err, "");
}

} // namespace

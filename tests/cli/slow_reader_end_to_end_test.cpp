// Readers that stall or fail: a --log FIFO whose reader stops reading or goes away, and a stdout
// that is not read for a while. The run still ends within a bound, tells what the log lost, and
// never loses its verdict. Run as a process against virtual units in this test process.
#include "updater_process.h"

#include "cli/output/console_output.h"
#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Above the end's wait for a stalled log and the unit's reboot pause together; far below the
// minute after which the helper kills a run that hangs.
constexpr auto kRunBound = 20s;
constexpr int kBlocks = 40;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The end of a long output, to show beside a failure.
std::string Tail(const std::string& text) {
    return text.substr(text.size() - std::min<std::size_t>(text.size(), 1000));
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A FIFO for --log whose read end the test holds and reads only when asked.
class LogFifo {
  public:
    LogFifo() : m_path((m_dir.Path() / "events.fifo").string()) {
        if (::mkfifo(m_path.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        OpenReader();
    }
    ~LogFifo() { CloseReader(); }
    LogFifo(const LogFifo&) = delete;
    LogFifo& operator=(const LogFifo&) = delete;

    const std::string& Path() const { return m_path; }

    // Shrinks it to one page and fills that: the log's first write finds no room.
    void Fill() const {
        ::fcntl(m_reader, F_SETPIPE_SZ, 4096);
        const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string filler(4096, '\n');
        while (::write(writer, filler.data(), filler.size()) > 0) {
        }
        ::close(writer);
    }

    void OpenReader() { m_reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

    void CloseReader() {
        if (m_reader >= 0) {
            ::close(m_reader);
            m_reader = -1;
        }
    }

    // What it holds now.
    std::string Read() const {
        std::string text;
        char buffer[4096];
        for (ssize_t count; (count = ::read(m_reader, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

  private:
    ScratchDir m_dir;
    std::string m_path;
    int m_reader = -1;
};

struct StallCase {
    std::string name;
    std::chrono::milliseconds ackDelay;
    std::optional<int> signal; // sent once the transfer is under way
    int exitCode;
};

void PrintTo(const StallCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class StalledLogReaderTest : public testing::TestWithParam<StallCase> {};

// The reader opened the FIFO and reads nothing: the run never waits for it, save at the end for
// a bounded time, and a Ctrl-C is heard all along.
TEST_P(StalledLogReaderTest, TheRunEndsAndTellsTheLogIsIncomplete) {
    const StallCase& testCase = GetParam();
    LogFifo fifo;
    fifo.Fill();
    ScratchDir dir;
    VirtualUnitOptions options;
    options.ackDelay = testCase.ackDelay;
    VirtualUnit unit(options);
    const auto image = dir.WriteImage(kBlocks * 32);

    const auto startedAt = Clock::now();
    UpdaterProcess updater(
        {"flash", "--json", "--log", fifo.Path(), "--port", unit.DevicePath(), image});
    if (testCase.signal) {
        ASSERT_TRUE(unit.WaitForFrames(4, 10s));
        updater.Signal(*testCase.signal);
    }
    const ProcessResult result = updater.Wait();

    EXPECT_LT(Clock::now() - startedAt, kRunBound);
    EXPECT_EQ(result.exitCode, testCase.exitCode) << result.err;
    EXPECT_EQ(Count(result.err, "cannot write to the log"), 1u) << result.err;
    EXPECT_TRUE(Contains(result.err, "cannot write to the log " + fifo.Path() +
                                         ": its reader took nothing for 2 s"))
        << result.err;
    EXPECT_TRUE(Contains(result.err, "the log " + fifo.Path() + " is incomplete: ")) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(R"({"event":"result",)")) << lines.back();
    EXPECT_TRUE(lines.back().ends_with(R"(,"logComplete":false})")) << lines.back();
    if (testCase.signal) {
        EXPECT_TRUE(Contains(result.err, "interrupted")) << result.err;
        EXPECT_LT(unit.Report().blocks, kBlocks);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StalledLogReaderTest,
                         testing::Values(StallCase{"ToTheEnd", 0ms, std::nullopt, 0},
                                         StallCase{"ThenCtrlC", 150ms, SIGINT, 6}),
                         [](const testing::TestParamInfo<StallCase>& info) {
                             return info.param.name;
                         });

// The reader goes away mid-transfer, so the log's writes fail, and a new one comes: the failure
// is told once, the events after it still arrive, and the result says the log lacks some.
TEST(FailingLogTest, TheFirstFailureIsToldOnceAndLaterEventsStillArrive) {
    LogFifo fifo;
    ScratchDir dir;
    VirtualUnitOptions options;
    options.ackDelay = 100ms;
    VirtualUnit unit(options);
    const auto image = dir.WriteImage(20 * 32);

    // Each block's events too, so that there are events to lose while the reader is away.
    UpdaterProcess updater({"flash", "--json", "--log", fifo.Path(), "--log-blocks", "--port",
                            unit.DevicePath(), image});
    ASSERT_TRUE(unit.WaitForFrames(4, 10s));
    fifo.CloseReader();
    ASSERT_TRUE(unit.WaitForFrames(8, 10s));
    fifo.OpenReader();
    const ProcessResult result = updater.Wait();
    const std::string log = fifo.Read();

    // The update itself worked, and its exit code says so.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Count(result.err, "cannot write to the log"), 1u) << result.err;
    EXPECT_TRUE(Contains(result.err, "cannot write to the log " + fifo.Path() +
                                         ": Broken pipe; later events are still tried\n"))
        << result.err;
    EXPECT_TRUE(Contains(result.err, "the log " + fifo.Path() + " is incomplete: ")) << result.err;
    const auto logLines = Lines(log);
    ASSERT_FALSE(logLines.empty());
    EXPECT_TRUE(logLines.back().starts_with(R"({"event":"result",)")) << log;
    EXPECT_TRUE(logLines.back().ends_with(R"(,"logComplete":false})")) << log;
    EXPECT_TRUE(Lines(result.out).back().ends_with(R"(,"logComplete":false})")) << result.out;
}

// A log file that reaches the file-size limit (ulimit -f) is a log that fails, like a full disk:
// the flash goes on and ends with its own exit code, and stderr says the log is incomplete.
TEST(FailingLogTest, AFileSizeLimitIsAFailingLogNotACrash) {
    ScratchDir dir;
    VirtualUnit unit;
    const auto image = dir.WriteImage(4 * 32);
    const std::string log = (dir.Path() / "run.log").string();

    // The limit is inherited by the child at its start; this process writes no file meanwhile.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    UpdaterProcess updater({"flash", "--log", log, "--port", unit.DevicePath(), image});
    ::setrlimit(RLIMIT_FSIZE, &old);
    const ProcessResult result = updater.Wait();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Count(result.err, "cannot write to the log"), 1u) << result.err;
    EXPECT_TRUE(Contains(result.err, "the log " + log + " is incomplete: ")) << result.err;
    EXPECT_EQ(unit.Report().image, ReadBytes(image));
}

// stdout is not read while the session runs and for a while after its end: progress gives way,
// only whole lines are dropped, and the verdict and the result arrive once it is read again.
TEST(UnreadStdoutTest, AReaderBackAfterAPauseGetsWholeLinesAndTheVerdict) {
    constexpr int kManyBlocks = 600;
    ScratchDir dir;
    VirtualUnitOptions options;
    options.rejectBlock = kManyBlocks - 1; // the last: a verdict at once, without a reboot pause
    VirtualUnit unit(options);
    const auto image = dir.WriteImage(kManyBlocks * 32);

    UpdaterProcess updater({"flash", "--json", "--port", unit.DevicePath(), image},
                           {.out = StreamMode::Narrow});
    // The open request and every block.
    ASSERT_TRUE(unit.WaitForFrames(kManyBlocks + 1, 30s));
    // Longer than the end waits for lines of no account, shorter than it waits for a verdict.
    std::this_thread::sleep_for(ConsoleOutput::kDrainPatience * 2);
    const ProcessResult result = updater.Wait();

    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_TRUE(result.out.ends_with("}\n")) << Tail(result.out);
    const auto lines = Lines(result.out);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with(R"({"event":")") && line.ends_with("}")) << line;
    }
    EXPECT_LT(Count(result.out, R"("event":"progress")"), std::size_t{kManyBlocks - 1});
    EXPECT_TRUE(Contains(result.out, R"("text":"ERROR: Invalid response: 127. Stopping update!"})"))
        << Tail(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(R"({"event":"result",)")) << lines.back();
    EXPECT_TRUE(Contains(lines.back(), R"("outcome":"refused")")) << lines.back();
}

} // namespace

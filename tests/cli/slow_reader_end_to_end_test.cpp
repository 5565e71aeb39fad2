// Readers that stall or fail: a --log FIFO whose reader stops reading or goes away, and a stdout
// that is not read for a while. The run still ends within a bound, tells what the log lost, and
// never loses its verdict. Run as a process against virtual units in this test process.
#include "updater_process.h"

#include "cli/console_output.h"
#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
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

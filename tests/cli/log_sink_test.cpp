#include "cli/output/log_sink.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that can grow no further, as on a disk that has filled: writes past the limit fail with
// EFBIG (the signal that would end the process is ignored meanwhile). Lift gives room again.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        Lift();
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void Lift() const { ::setrlimit(RLIMIT_FSIZE, &m_old); }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

std::string Text(const std::filesystem::path& file) {
    const auto bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

// The file stops growing in the middle of an event and takes more later: the failure is told
// once with its reason, the torn line is cut off again, and the file holds whole lines only.
TEST(LogSinkTest, AFileThatStopsGrowingMidLineTakesWholeLinesAgainLater) {
    ScratchDir dir;
    const auto file = dir.Path() / "bench.jsonl";
    LogSink log;
    ASSERT_EQ(log.Open(file, dir.WriteImage(64)), "");
    const std::string first = std::string(59, 'a') + "\n";
    const std::string second = std::string(59, 'b') + "\n";
    {
        const FileSizeLimit full(100);
        log.Write(OutputPriority::Normal, first);
        log.Write(OutputPriority::Normal, second);
        log.Flush();
        log.Write(OutputPriority::Normal, "c\n");
        log.Flush();
        full.Lift();
        log.Write(OutputPriority::Verdict, "result\n");
        log.Flush();
    }

    EXPECT_EQ(Text(file), first + "c\nresult\n");
    EXPECT_EQ(log.TakeWarning(), "veltor-update: cannot write to the log " + file.string() +
                                     ": File too large; later events are still tried\n");
    EXPECT_EQ(log.TakeWarning(), "");
    EXPECT_FALSE(log.Complete());
    EXPECT_EQ(log.IncompleteNote(), "veltor-update: the log " + file.string() +
                                        " is incomplete: 1 of 4 events were not written (the exit "
                                        "code is the update's own)\n");
}

// A FIFO whose reader opened it and then stopped reading: events pile up until the limit, then
// progress gives way, the result is kept, and the loss is told once.
TEST(LogSinkTest, AReaderFarBehindLosesProgressButNotTheResult) {
    ScratchDir dir;
    const auto fifo = dir.Path() / "events.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    LogSink log;
    ASSERT_EQ(log.Open(fifo, dir.WriteImage(64)), "");

    const std::string progress = std::string(99, 'p') + "\n";
    const std::size_t events = 2 * LogSink::kMaxWaiting / progress.size();
    for (std::size_t i = 0; i < events; ++i) {
        log.Write(OutputPriority::Progress, progress);
        log.Flush();
    }
    log.Write(OutputPriority::Verdict, "result\n");
    log.Flush();

    EXPECT_FALSE(log.Complete());
    EXPECT_EQ(log.TakeWarning(), "veltor-update: cannot write to the log " + fifo.string() +
                                     ": its reader fell 1024 KiB behind; later events are still "
                                     "tried\n");
    EXPECT_EQ(log.TakeWarning(), "");

    // The reader reads again: what waited arrives, in whole lines, the result last.
    std::string arrived;
    char buffer[65536];
    for (int round = 0; round < 1000 && log.Waiting(); ++round) {
        for (ssize_t count; (count = ::read(reader, buffer, sizeof buffer)) > 0;) {
            arrived.append(buffer, static_cast<std::size_t>(count));
        }
        log.Flush();
    }
    for (ssize_t count; (count = ::read(reader, buffer, sizeof buffer)) > 0;) {
        arrived.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(reader);
    EXPECT_FALSE(log.Waiting());
    EXPECT_TRUE(arrived.ends_with(progress + "result\n"));
    const std::size_t lines =
        static_cast<std::size_t>(std::count(arrived.begin(), arrived.end(), '\n'));
    EXPECT_EQ(arrived.size(), (lines - 1) * progress.size() + 7) << "whole lines only";
    const std::size_t missing = events + 1 - lines;
    EXPECT_EQ(log.IncompleteNote(), "veltor-update: the log " + fifo.string() +
                                        " is incomplete: " + std::to_string(missing) + " of " +
                                        std::to_string(events + 1) +
                                        " events were not written (the exit code is the update's "
                                        "own)\n");
}

} // namespace

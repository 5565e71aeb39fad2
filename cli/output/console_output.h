// The main thread's side of the output: takes what the sessions queued and writes it to stdout,
// stderr and the --log file. None of them is ever waited for while the sessions run: text they
// do not take at once waits in a bounded buffer, and a reader who falls behind misses whole
// lines, progress first, never a verdict (see WaitingText). A stream whose reader has gone takes
// nothing more, and the command goes on. At the end the streams are waited for, a bounded time.
#pragma once

#include "cli/os/stream_writer.h"
#include "cli/output/log_sink.h"
#include "cli/output/output_queue.h"
#include "cli/output/waiting_text.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class ConsoleOutput {
  public:
    // Text waiting for stdout or stderr beyond this is dropped, progress first.
    static constexpr std::size_t kMaxWaiting = 64 * 1024;
    // At the end, how long streams that take nothing are waited for before the rest is dropped.
    static constexpr std::chrono::milliseconds kDrainPatience{300};
    // The same while they hold text that must arrive: a verdict, the rest of a line begun, the
    // log's events. Long enough for a reader that pauses; short enough that a run whose reader
    // has stopped for good still ends soon.
    static constexpr std::chrono::seconds kMustArrivePatience{2};
    // Room kept free in a pipe for the verdicts: other lines wait (and are dropped first) while
    // less than this is left, so that a reader who takes nothing until the end still finds
    // every session's end in it. At most a quarter of a small pipe.
    static constexpr std::size_t kVerdictRoom = 8 * 1024;

    // Opens file to append the JSON events to; returns why it cannot take them, such as being
    // the firmware image or a terminal (see LogFile).
    std::string OpenLog(const std::filesystem::path& file, const std::filesystem::path& image);
    bool Logging() const { return m_log.IsOpen(); }

    OutputQueue& Queue() { return m_queue; }

    // Writes what is queued until done() holds and nothing more is queued.
    void PumpUntil(const std::function<bool()>& done);
    // Writes what is queued and waits for the log to take it, while its reader takes something
    // at least every kMustArrivePatience and no interrupt comes; what it did not take is dropped.
    // Returns whether every event so far reached the log.
    bool SettleLog();
    // An interrupt request (from any thread): a wait for the log's reader ends at once.
    void Interrupt();
    // Writes what remains: waits for the log as SettleLog does and says on stderr if it is
    // incomplete; then waits until stdout and stderr have taken nothing for kDrainPatience, or
    // for kMustArrivePatience while text that must arrive waits.
    void Drain();

  private:
    class Sink {
      public:
        explicit Sink(StandardStream stream) : m_stream(stream) {}
        // Adds text to what waits for the stream; Flush writes it.
        void Write(OutputPriority priority, std::string_view text);
        // Writes what the stream takes now.
        void Flush();
        bool Waiting() const { return !m_waiting.Empty(); }
        bool HoldsMustArrive() const { return m_waiting.HoldsMustArrive(); }
        // Bytes the stream took so far.
        std::size_t Written() const { return m_written; }

      private:
        const StandardStream m_stream;
        WaitingText m_waiting{kMaxWaiting};
        std::size_t m_written = 0;
        bool m_gone = false;
    };

    // Writes what is queued; false when nothing was.
    bool Pump();
    bool Waiting() const;
    void WaitForLog();
    // Puts the log's warning about its first loss on stderr, once there is one.
    void TellLogLoss();

    OutputQueue m_queue;
    Sink m_out{StandardStream::Out};
    Sink m_err{StandardStream::Err};
    LogSink m_log;
    std::atomic<unsigned> m_interrupts{0};
    bool m_logAbandoned = false; // the log's reader took nothing for the whole patience
};

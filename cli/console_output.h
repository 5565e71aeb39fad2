// The main thread's side of the output: takes what the sessions queued and writes it to stdout,
// stderr and the --log file. stdout and stderr are never waited for: text they do not take at
// once waits in a bounded buffer, and what does not fit is dropped. A stream whose reader has
// gone takes nothing more, and the command goes on.
#pragma once

#include "cli/log_file.h"
#include "cli/output_queue.h"
#include "cli/stream_writer.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class ConsoleOutput {
  public:
    // Text waiting for a stream beyond this is dropped.
    static constexpr std::size_t kMaxWaiting = 64 * 1024;
    // At the end, how long streams that take nothing are waited for before the rest is dropped.
    static constexpr std::chrono::milliseconds kDrainPatience{300};

    // Opens file to append the JSON events to; returns why it cannot take them, such as being
    // the firmware image or a terminal (see LogFile).
    std::string OpenLog(const std::filesystem::path& file, const std::filesystem::path& image);
    bool Logging() const { return m_log.IsOpen(); }

    OutputQueue& Queue() { return m_queue; }

    // Writes what is queued until done() holds and nothing more is queued.
    void PumpUntil(const std::function<bool()>& done);
    // Writes what remains, until the streams have taken nothing for kDrainPatience.
    void Drain();

  private:
    class Sink {
      public:
        explicit Sink(StandardStream stream) : m_stream(stream) {}
        // Adds text to what waits for the stream; Flush writes it.
        void Write(std::string_view text);
        // Writes what the stream takes now.
        void Flush();
        std::size_t Waiting() const { return m_waiting.size(); }

      private:
        const StandardStream m_stream;
        std::string m_waiting;
        bool m_gone = false;
    };

    // Writes what is queued; false when nothing was.
    bool Pump();
    std::size_t Waiting() const;

    OutputQueue m_queue;
    Sink m_out{StandardStream::Out};
    Sink m_err{StandardStream::Err};
    LogFile m_log;
};

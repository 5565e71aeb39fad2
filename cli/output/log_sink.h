// The --log file's side of the output. Events wait here while the file does not take them (a
// FIFO whose reader is slow or has stopped), so that the log never holds up the main thread.
// An event that does not arrive, because a write failed or the reader fell too far behind,
// makes the log incomplete: the first loss is told once with its reason, and the end says how
// many events are missing. Later events are still tried.
#pragma once

#include "cli/output/log_file.h"
#include "cli/output/output_queue.h"
#include "cli/output/waiting_text.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

class LogSink {
  public:
    // Events waiting for the file beyond this are dropped, progress first.
    static constexpr std::size_t kMaxWaiting = 1024 * 1024;

    // See LogFile::Open.
    std::string Open(const std::filesystem::path& file, const std::filesystem::path& image);
    bool IsOpen() const { return m_file.IsOpen(); }

    // Adds an event, one line, to what waits for the file; nothing when no log is open.
    void Write(OutputPriority priority, std::string_view event);
    // Writes what the file takes now.
    void Flush();
    // Drops every waiting event, for the reason given (its reader takes nothing).
    void GiveUp(const std::string& why);

    bool Waiting() const { return !m_waiting.Empty(); }
    // Bytes the file took so far.
    std::size_t Written() const { return m_written; }
    // No event was lost so far.
    bool Complete() const { return m_waiting.Dropped() == 0; }
    // The line telling the first loss and its reason, once; empty otherwise.
    std::string TakeWarning();
    // The closing line telling how many events the log lacks; empty when it lacks none.
    std::string IncompleteNote() const;

  private:
    // Drops what waits, for the reason given.
    void Lose(const std::string& why);
    // Notes that the file took the first bytes of text.
    void NoteWritten(std::string_view text, std::size_t bytes);

    LogFile m_file;
    std::filesystem::path m_path;
    WaitingText m_waiting{kMaxWaiting};
    std::size_t m_events = 0;
    std::size_t m_written = 0;
    std::string m_firstLoss; // why the first event was lost
    bool m_warned = false;
    std::size_t m_lineWritten = 0; // bytes of the line in progress that the file took
    bool m_stopped = false;        // a torn line could not be taken back: nothing more is written
};

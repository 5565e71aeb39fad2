// The observer of one command-line session. It only queues: status texts (or --json events) for
// stdout, one per line and nothing else there; the progress bar, details and the latency hint
// for stderr; JSON events for the --log file. The main thread writes them (ConsoleOutput), so a
// slow reader never stalls the session. Each piece is queued with its priority, taken from the
// event: block progress may be dropped for a reader that falls behind, how the session ended
// never.
#pragma once

#include "base/steady_now.h"
#include "cli/output/json_lines.h"
#include "cli/output/output_queue.h"
#include "cli/output/progress_bar.h"
#include "cli/output/progress_board.h"
#include "link/usb_latency_timer.h"
#include "update/update_observer.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

enum class OutputFormat { Text, Json };

struct ReporterSettings {
    OutputFormat format = OutputFormat::Text;
    bool log = false;        // JSON events to the log as well
    bool logBlocks = false;  // the log keeps each acknowledged block's events too
    std::string port;        // as given with --port; in every JSON event
    bool prefixPort = false; // several sessions: each text line starts "PORT: "
    int blocksTotal = 0;     // whole blocks of the image, for the progress bar
    std::string devicePath;  // the port used, named in the latency hint
    std::optional<UsbLatencyTimer> latencyTimer; // the port's, when it is such an adapter
    bool progressBar = false;                    // stderr is a terminal (one session)
    ProgressBoard* board = nullptr;    // several sessions on a terminal: the shared display
    std::size_t boardRow = 0;          // this session's line on the board
    bool statusOnSameTerminal = false; // stdout is a terminal too: keep the bar off its lines
    SteadyNow now = RealSteadyNow;     // the clock the blocks' round trips are timed by
};

class ConsoleReporter final : public IUpdateObserver {
  public:
    ConsoleReporter(OutputQueue& queue, ReporterSettings settings);

    // Status texts go to stdout; details (the unit's reasons, a lost port, why the file cannot
    // be sent) to stderr; with --json both as events.
    void PostUpdateEvent(UpdateEvent event) override;

    // How the session ended, why and what it did, once it has ended.
    std::optional<UpdateResult> Result() const;
    std::optional<std::chrono::steady_clock::time_point> EndedAt() const;

    // An event of the command itself, such as the image or the result: to stdout with --json
    // and to the log. Progress-priority events are the ones each block makes; the log keeps
    // them only with logBlocks, so that a record stays a few lines whatever the image's size.
    void Emit(JsonEvent event, OutputPriority priority);
    // A new event of this session's port, stamped now.
    JsonEvent Event(std::string_view name) const;
    // A message of the tool on stderr ("veltor-update: [PORT: ]text") about how the session
    // ended, so never dropped; the line break is added unless text ends with one.
    void Message(std::string_view text);
    // Ends the progress bar's line; called once the session has ended.
    void Finish();

  private:
    using Clock = std::chrono::steady_clock;

    // --json, or a log that keeps events of this priority: only then are events built, which
    // a session does for every block.
    bool EventsWanted(OutputPriority priority) const;
    bool LogWants(OutputPriority priority) const;
    void WriteOut(std::string line, OutputPriority priority);
    void WriteErr(const std::string& text, OutputPriority priority);
    void Status(std::string text, OutputPriority priority);
    // text for the events, plainText (the same with names escaped) for stderr.
    void Detail(const std::string& text, const std::string& plainText, OutputPriority priority);
    void Progress(int percent, int blocksDone);
    void End(UpdateResult result);
    void CheckRoundTrip(Clock::time_point now);

    OutputQueue& m_queue;
    const ReporterSettings m_settings;
    const std::string m_prefix; // "PORT: " when several sessions run, else empty
    const JsonEventOrigin m_origin;
    QueuedStream m_barTerminal; // stderr, for the bar's drawing
    std::optional<ProgressBar> m_bar;

    mutable std::mutex m_mutex; // guards the end of the session, read by the main thread
    std::optional<UpdateResult> m_result;
    std::optional<Clock::time_point> m_endedAt;

    // Touched by the worker thread only.
    Clock::time_point m_sessionOpenedAt{};
    Clock::time_point m_firstAcknowledgedAt{};
    int m_blocksDone = 0;    // the block the unit last acknowledged
    int m_progressShown = 0; // progress updates so far, for the round-trip check
};

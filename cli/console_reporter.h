// The observer of a command-line update: status texts (or --json events) on stdout, one per
// line, flushed, and nothing else there; the progress bar and the latency hint on stderr.
// Its calls come from the worker thread and only write a line, so they never block for long.
#pragma once

#include "cli/progress_bar.h"
#include "cli/usb_latency_timer.h"
#include "update/update_observer.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

enum class OutputFormat { Text, Json };

struct ReporterSettings {
    OutputFormat format = OutputFormat::Text;
    int blocksTotal = 0;                         // whole blocks of the image, for the progress bar
    std::string devicePath;                      // the port used, named in the latency hint
    std::optional<UsbLatencyTimer> latencyTimer; // the port's, when it is such an adapter
    bool progressBar = false;                    // stderr is a terminal
    bool statusOnSameTerminal = false; // stdout is a terminal too: keep the bar off its lines
};

class ConsoleReporter final : public IUpdateObserver {
  public:
    ConsoleReporter(std::ostream& out, std::ostream& err, ReporterSettings settings);

    void PostUpdateStatus(std::string text) override;
    void PostUpdateProgress(int percent) override;
    // Details (the unit's reasons) go to stderr, or as events with --json.
    void PostUpdateDetail(std::string text) override;
    void PostUpdateOutcome(UpdateOutcome outcome) override;

    // How the session ended, once it has.
    std::optional<UpdateOutcome> Outcome() const;
    // Ends the progress bar's line; called once the session has ended.
    void Finish();

  private:
    using Clock = std::chrono::steady_clock;

    void WriteOut(const std::string& line);
    void CheckRoundTrip(Clock::time_point now);

    std::ostream& m_out;
    std::ostream& m_err;
    const ReporterSettings m_settings;
    std::optional<ProgressBar> m_bar;

    mutable std::mutex m_mutex; // guards m_outcome, read by the main thread
    std::optional<UpdateOutcome> m_outcome;

    // Touched by the worker thread only.
    Clock::time_point m_sessionOpenedAt{};
    Clock::time_point m_firstAcknowledgedAt{};
    int m_blocksDone = 0;
};

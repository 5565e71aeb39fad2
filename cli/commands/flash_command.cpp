/*
 * Sends one firmware image to one or more units at the same time and folds their results into one
 * exit status. Each port gets a UnitSession whose update job reports to its own reporter, and all
 * reporters feed one output queue that RunFlashCommand pumps until every session has ended. The
 * order of steps matters: the log is opened first, the image is checked against the expected
 * digest before any session starts, and results are concluded only after the log has settled.
 */
#include "cli/commands/command_link.h"
#include "cli/commands/commands.h"
#include "cli/commands/pinned_image.h"
#include "cli/os/interrupt_watcher.h"
#include "cli/os/terminal_width.h"
#include "cli/output/console_output.h"
#include "cli/output/console_reporter.h"
#include "cli/output/exit_codes.h"
#include "cli/output/image_description.h"
#include "cli/output/live_progress.h"
#include "cli/output/port_failure.h"
#include "cli/output/printable_text.h"
#include "cli/output/session_summary.h"
#include "link/comport.h"
#include "res/tool_version.h"
#include "update/firmware_image.h"
#include "update/program_pause.h"
#include "update/status_texts.h"
#include "update/update_session.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One unit on the bench: its own port record, trace and observer.
struct UnitSession {
    // Members are built in the order they are declared, not the order written here. tracing is
    // given traceLog, and job is given tracing when --trace is set, so those three must keep their
    // places in the struct.
    UnitSession(const CliOptions& options, OutputQueue& queue, std::string portName,
                std::string device, ReporterSettings settings, std::string tracePrefix)
        : name(std::move(portName)), devicePath(std::move(device)),
          traceLog(queue, OutputTarget::Err, OutputPriority::Normal, std::move(tracePrefix)),
          tracing(PlatformSerial(), traceLog), job(SerialFor(options, tracing)),
          reporter(queue, std::move(settings)) {
        job.m_pause = ProgramPause;
    }

    // A session that never started counts as ended; no worker would ever deliver its result, and
    // the pump in RunFlashCommand would wait for it forever.
    bool Ended() const { return !started || reporter.Result().has_value(); }

    const std::string name; // as given with --port
    const std::string devicePath;
    QueuedStream traceLog;
    TracingSerial tracing;
    CUpdateJob job;
    ConsoleReporter reporter;
    bool started = false;
    Clock::time_point startedAt;
};

using UnitSessions = std::vector<std::unique_ptr<UnitSession>>;

// Progress redrawn in place: a bar for one session, a board of lines for several.
bool DrawsLiveProgress(const CliOptions& options) {
    // getenv returns null when TERM is unset, so an empty string is passed in its place.
    const char* term = std::getenv("TERM");
    return ShowsLiveProgress(IsTerminal(StandardStream::Err), term != nullptr ? term : "",
                             options.trace);
}

UnitSessions MakeSessions(const CliOptions& options, OutputQueue& queue, const SimulatedUnit& unit,
                          const FirmwareImage& image, ProgressBoard* board) {
    // This is false for the virtual unit: --simulate excludes --port, so the list of ports is
    // empty then.
    const bool several = options.ports.size() > 1;
    // The single empty name makes the loop run once for the virtual unit. PortNameFor and
    // DevicePathFor ignore it while the unit is running.
    const std::vector<std::string> ports =
        unit.Running() ? std::vector<std::string>{""} : options.ports;
    UnitSessions sessions;
    for (const std::string& port : ports) {
        const std::string name = PortNameFor(port, unit);
        const std::string devicePath = DevicePathFor(port, unit);
        // Sessions live on the heap, so references among their members and pointers to their
        // reporters survive the growth of the vector. The board row is the size before the push: 0
        // for the first port, 1 for the second, which matches the order of names given to the
        // board.
        sessions.push_back(std::make_unique<UnitSession>(
            options, queue, name, devicePath,
            ReporterSettings{.format = options.json ? OutputFormat::Json : OutputFormat::Text,
                             .log = !options.log.empty(),
                             .logBlocks = options.logBlocks,
                             .port = name,
                             .prefixPort = several,
                             .blocksTotal = image.WholeBlocks(),
                             .devicePath = devicePath,
                             .latencyTimer = FindUsbLatencyTimer(devicePath),
                             .progressBar = !several && DrawsLiveProgress(options),
                             .board = board,
                             .boardRow = sessions.size(),
                             .statusOnSameTerminal = IsTerminal(StandardStream::Out)},
            several ? PrintableName(name) + ": " : std::string()));
    }
    return sessions;
}

void Start(UnitSession& session, const std::shared_ptr<const FirmwareImage>& image,
           const InterruptWatcher& interrupts) {
    // Set even if the start fails or is skipped, because Conclude subtracts it to get the
    // duration.
    session.startedAt = Clock::now();
    // An interrupt that has already arrived short-circuits the start, so no worker is created just
    // to be stopped.
    session.started =
        !interrupts.Interrupted() && StartUpdate(session.job, {.portPath = session.devicePath,
                                                               .image = image,
                                                               .observer = &session.reporter});
    // A request that came while the worker was being started must still reach it.
    if (interrupts.Interrupted()) {
        RequestUpdateStop(session.job);
    }
    // A session skipped because of an interrupt is no failure to start, so this message is left
    // out for it.
    if (!session.started && !interrupts.Interrupted()) {
        session.reporter.Message("could not start the update thread");
    }
}

// Once the session has ended: its exit code, the tool's messages about it, the result event.
// logComplete: with --log, whether every event before the result reached the log.
SessionResult Conclude(UnitSession& session, const SimulatedUnit& unit, const FirmwareImage& image,
                       bool interrupted, std::optional<bool> logComplete) {
    // The worker is waited for before its result is read, so that it is no longer running while
    // the verdict is put together.
    WaitForUpdateThread(session.job);
    ConsoleReporter& reporter = session.reporter;
    reporter.Finish();
    const std::optional<UpdateResult> ended = reporter.Result();
    // The outcome stays empty when the reporter holds no result, as for a session that never
    // started. The exit code is then chosen from that absence and the interrupted flag.
    const std::optional<UpdateOutcome> outcome =
        ended ? std::optional(ended->outcome) : std::nullopt;
    SessionResult result{.port = PrintableName(session.name),
                         .outcome = outcome,
                         .code = ExitCodeForOutcome(outcome, interrupted),
                         .duration = std::chrono::duration_cast<std::chrono::milliseconds>(
                             reporter.EndedAt().value_or(Clock::now()) - session.startedAt),
                         .tally = ended ? ended->tally : UpdateTally{}};
    // An empty optional never equals a value, so ended is certain to hold a result inside this
    // branch.
    if (outcome == UpdateOutcome::PortError) {
        // Opened but not configured has a sentence of its own; otherwise the OS says why.
        reporter.Message(DescribePortFailure(
            session.devicePath, ended->portOpened ? std::error_code() : ended->reason));
    }
    if (result.code == ExitCode::Interrupted) {
        reporter.Message("interrupted: the session was stopped and the port closed");
    }
    if (ended && ended->unexpectedBytes > 0) {
        reporter.Message(DescribeUnexpectedBytes(ended->unexpectedBytes));
    }
    // Only a session that went well is compared with the virtual unit's flash, and a mismatch
    // turns its Ok into Unit. This has to precede the result event, which carries the code.
    if (result.code == ExitCode::Ok && unit.Running()) {
        const ImageCheck check = unit.CheckFlash(image);
        reporter.Message(check.summary);
        if (!check.intact) {
            result.code = ExitCode::Unit;
        }
    }
    JsonEvent event = reporter.Event("result");
    event.Text("toolVersion", ToolVersion()).Text("outcome", ResultName(result));
    if (ended && ended->reason) {
        event.Text("reason", ended->reason.message());
    }
    if (ended && ended->refusal) {
        event.Text("refusal", DescribeNegativeAnswer(*ended->refusal));
    }
    event.Number("exitCode", static_cast<int>(result.code))
        .Number("durationMs", result.duration.count())
        .Number("blocksAcknowledged", result.tally.blocksAcknowledged)
        .Number("retries", result.tally.retries)
        .Number("unexpectedBytes", static_cast<std::int64_t>(ended ? ended->unexpectedBytes : 0));
    // Without a log the field is left out altogether, so false always means that a log was kept
    // but is incomplete.
    if (logComplete) {
        event.Boolean("logComplete", *logComplete);
    }
    reporter.Emit(std::move(event), OutputPriority::Verdict);
    return result;
}

} // namespace

int RunFlashCommand(const CliOptions& options) {
    // Declared first and so destroyed last: the board's stream and the sessions all refer to its
    // queue.
    ConsoleOutput output;
    if (!options.log.empty()) {
        // A log that cannot be opened ends the command before the image is loaded or a port is
        // touched.
        if (const std::string problem = output.OpenLog(options.log, options.firmware);
            !problem.empty()) {
            ToolMessage() << PrintableName(problem) << " (see veltor-update --help)\n";
            return static_cast<int>(ExitCode::Usage);
        }
    }
    QueuedStream boardTerminal(output.Queue(), OutputTarget::Err, OutputPriority::Progress);
    std::optional<ProgressBoard> board;
    if (options.ports.size() > 1 && DrawsLiveProgress(options)) {
        std::vector<std::string> shown;
        std::ranges::transform(options.ports, std::back_inserter(shown), PrintableName);
        board.emplace(boardTerminal, shown, StderrColumns().value_or(kBoardDefaultColumns));
    }
    UnitSessions sessions;       // outlives the watcher, whose requests reach them
    InterruptWatcher interrupts; // before the virtual unit starts its threads
    const SimulatedUnit unit(options.simulate);
    const auto image = LoadFirmwareImage(options.firmware);
    const auto description = DescribeImage(*image);
    if (description) {
        output.Queue().Push(OutputTarget::Err, OutputPriority::Normal,
                            std::string(kToolName) + description->line + "\n");
    }

    sessions = MakeSessions(options, output.Queue(), unit, *image, board ? &*board : nullptr);
    // The handler walks the vector whenever a request comes, so the sessions must be in place
    // before it is registered and must not be added or removed afterwards. A request that came
    // earlier is caught by the checks in Start.
    interrupts.OnRequest([&sessions, &output] {
        for (const auto& session : sessions) {
            RequestUpdateStop(session->job);
        }
        output.Interrupt();
    });
    // The check comes after the sessions are made, so that a refusal can be reported through each
    // one's reporter. Without a description there is no digest, and an empty one is passed.
    const PinCheck pin = CheckPinnedImage(options.expectSha256, *image,
                                          description ? description->sha256 : std::string());
    for (const auto& session : sessions) {
        if (description) {
            JsonEvent event = session->reporter.Event("image");
            event.Text("toolVersion", ToolVersion());
            description->AddTo(event);
            if (!pin.expected.empty()) {
                event.Text("expectedSha256", pin.expected);
            }
            session->reporter.Emit(std::move(event), OutputPriority::Normal);
        }
    }
    if (!pin.refusal.empty()) {
        // Refused before any port is opened: no session starts.
        for (const auto& session : sessions) {
            JsonEvent event = session->reporter.Event("error");
            event.Text("text", pin.refusal).Number("exitCode", static_cast<int>(ExitCode::File));
            session->reporter.Emit(std::move(event), OutputPriority::Verdict);
        }
        output.Queue().Push(OutputTarget::Err, OutputPriority::Verdict,
                            std::string(kToolName) + pin.refusal + "\n");
        output.Drain();
        return static_cast<int>(ExitCode::File);
    }
    // All sessions are started before any is waited for, which is what lets the units be updated
    // side by side.
    for (const auto& session : sessions) {
        Start(*session, image, interrupts);
    }
    // One slow unit keeps the pump going for all. If no session could be started, the condition
    // holds at once.
    output.PumpUntil([&sessions] {
        return std::all_of(sessions.begin(), sessions.end(),
                           [](const auto& session) { return session->Ended(); });
    });

    if (board) {
        board->Finish();
    }
    // The result events tell whether the log holds every event before them, so it is waited
    // for first.
    std::optional<bool> logComplete;
    if (output.Logging()) {
        logComplete = output.SettleLog();
    }
    std::vector<SessionResult> results;
    std::vector<ExitCode> codes;
    // Sessions are concluded in the order of the ports, not in the order they finished, so the
    // summary follows the command line.
    for (const auto& session : sessions) {
        results.push_back(Conclude(*session, unit, *image, interrupts.Interrupted(), logComplete));
        codes.push_back(results.back().code);
    }
    // The summary is pushed after every session's result event; a single session has nothing to
    // sum up.
    if (sessions.size() > 1) {
        output.Queue().Push(OutputTarget::Err, OutputPriority::Verdict,
                            FormatSessionSummary(results));
    }
    // Drained after the last push and before the return, since the queue goes away with output.
    output.Drain();
    return static_cast<int>(CombinedExitCode(codes));
}

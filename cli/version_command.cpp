/*
 * Asks one unit for its version and reports the answer. RunVersionCommand sets up the output, the
 * traced serial port and the interrupt watcher, runs the query and hands the result to Report,
 * which queues the text and picks the exit code. A received version takes precedence over an
 * interrupt, and an interrupt over a failure.
 */
#include "cli/command_link.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/interrupt_watcher.h"
#include "cli/json_lines.h"
#include "link/comport.h"
#include "link/port_diagnostics.h"
#include "update/program_pause.h"
#include "update/version_query.h"

namespace {

int Report(const CliOptions& options, const VersionQueryResult& result,
           const std::string& devicePath, const std::string& portName, bool interrupted,
           OutputQueue& queue) {
    // Tested before the interrupt, so a version that arrived still counts as success when the user
    // interrupted at the last moment.
    if (result.version) {
        queue.Push(OutputTarget::Out, OutputPriority::Verdict,
                   options.json ? JsonEvent("version", portName)
                                          .Numbers("sw", result.version->sw)
                                          .Numbers("msgcat", result.version->msgcat)
                                          .Numbers("os", result.version->os)
                                          .Line() +
                                      "\n"
                                : VersionResultText(result));
        return static_cast<int>(ExitCode::Ok);
    }
    if (interrupted) {
        queue.Push(OutputTarget::Err, OutputPriority::Verdict,
                   std::string(kToolName) +
                       "interrupted: the query was stopped and the port closed\n");
        return static_cast<int>(ExitCode::Interrupted);
    }
    const std::string text = VersionResultText(result);
    const bool portFailed = result.failure == VersionFailure::PortError;
    // The two reasons differ in shape: the one for a port error may span several lines and ends in
    // a line break, the other gets its line break added below.
    const std::string reason =
        portFailed ? DescribeOpenFailure(devicePath, result.reason) : VersionFailureReason(result);
    if (options.json) {
        // The event carries just the first line of the reason; the full text goes to stderr in
        // either mode. Without a line break, find returns npos and substr keeps everything.
        queue.Push(OutputTarget::Out, OutputPriority::Verdict,
                   JsonEvent("error", portName)
                           .Text("text", text)
                           .Text("reason", reason.substr(0, reason.find('\n')))
                           .Line() +
                       "\n");
    }
    std::string err = text + "\n";
    // A port reason follows the tool name and brings its own line break, while the other kind is
    // indented under the text.
    err += portFailed ? std::string(kToolName) + reason : "  " + reason + "\n";
    queue.Push(OutputTarget::Err, OutputPriority::Verdict, err);
    // A port that could not be opened is the port's failure, as for flash, not the unit's.
    return static_cast<int>(portFailed ? ExitCode::Port : ExitCode::Unit);
}

} // namespace

int RunVersionCommand(const CliOptions& options) {
    // The order of these objects matters, as later ones are built on earlier ones and are
    // destroyed first: the port goes before the tracing layer, and that before the log stream and
    // the output whose queue it uses.
    ConsoleOutput output;
    QueuedStream traceLog(output.Queue(), OutputTarget::Err, OutputPriority::Normal);
    TracingSerial tracing(PlatformSerial(), traceLog);
    CComPort port(SerialFor(options, tracing));
    InterruptWatcher interrupts; // before the virtual unit starts its threads
    const SimulatedUnit unit(options.simulate);
    // Just the first port is queried; with none given, the empty name is left to DevicePathFor to
    // resolve.
    const std::string requested = options.ports.empty() ? std::string() : options.ports.front();
    port.m_strPortPath = DevicePathFor(requested, unit);
    // A request cuts the wait for the answer short; the query then closes the port.
    const VersionQueryResult result =
        QueryVersion(port, [&interrupts](std::chrono::milliseconds duration) {
            interrupts.PauseUnlessInterrupted(ProgramPauseLength(duration));
        });
    const int code = Report(options, result, port.m_strPortPath, PortNameFor(requested, unit),
                            interrupts.Interrupted(), output.Queue());
    // Report only queues its text, so the queue is drained before the exit code is returned.
    output.Drain();
    return code;
}

#include "cli/commands/command_link.h"
#include "cli/commands/commands.h"
#include "cli/os/interrupt_watcher.h"
#include "cli/output/console_output.h"
#include "cli/output/exit_codes.h"
#include "cli/output/json_lines.h"
#include "cli/output/port_failure.h"
#include "cli/output/printable_text.h"
#include "link/comport.h"
#include "update/program_pause.h"
#include "update/version_query.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// text with prefix before each of its lines (an empty line gets the prefix without its
// trailing space), so that the answers of several ports can be told apart.
std::string PrefixLines(const std::string& text, const std::string& prefix) {
    if (prefix.empty()) {
        return text;
    }
    std::string prefixed;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = std::string_view(text).substr(start, end - start);
        prefixed += line.empty() ? prefix.substr(0, prefix.find_last_not_of(' ') + 1) : prefix;
        prefixed += line;
        prefixed += end < text.size() ? "\n" : "";
        start = end + 1;
    }
    return prefixed;
}

// The query of one port, on a thread of its own: its port record and trace.
struct PortQuery {
    PortQuery(const CliOptions& options, OutputQueue& queue, std::string portName,
              const std::string& devicePath, std::string linePrefix)
        : name(std::move(portName)), prefix(std::move(linePrefix)), devicePath(devicePath),
          traceLog(queue, OutputTarget::Err, OutputPriority::Normal, prefix),
          tracing(PlatformSerial(), traceLog), port(SerialFor(options, tracing)) {}

    const std::string name;       // as given with --port
    const std::string prefix;     // "PORT: " when several ports are asked, else empty
    const std::string devicePath; // the port opened
    QueuedStream traceLog;
    TracingSerial tracing;
    CComPort port;
    ExitCode code = ExitCode::Unit;
    std::atomic<bool> done{false};
};

ExitCode Report(const CliOptions& options, const VersionQueryResult& result, const PortQuery& query,
                bool interrupted, OutputQueue& queue) {
    if (result.version) {
        queue.Push(OutputTarget::Out, OutputPriority::Verdict,
                   options.json ? JsonEvent("version", query.name)
                                          .Numbers("sw", result.version->sw)
                                          .Numbers("msgcat", result.version->msgcat)
                                          .Numbers("os", result.version->os)
                                          .Line() +
                                      "\n"
                                : PrefixLines(VersionResultText(result), query.prefix));
        return ExitCode::Ok;
    }
    if (interrupted) {
        queue.Push(OutputTarget::Err, OutputPriority::Verdict,
                   std::string(kToolName) + query.prefix +
                       "interrupted: the query was stopped and the port closed\n");
        return ExitCode::Interrupted;
    }
    const std::string text = VersionResultText(result);
    const bool portFailed = result.failure == VersionFailure::PortError;
    const std::string reason = portFailed ? DescribePortFailure(query.devicePath, result.reason)
                                          : VersionFailureReason(result);
    if (options.json) {
        queue.Push(OutputTarget::Out, OutputPriority::Verdict,
                   JsonEvent("error", query.name)
                           .Text("text", text)
                           .Text("reason", reason.substr(0, reason.find('\n')))
                           .Line() +
                       "\n");
    }
    std::string err = query.prefix + text + "\n";
    // The port's reason as flash gives it: its first line prefixed, its hints as they are.
    err += portFailed ? std::string(kToolName) + query.prefix + reason
                      : query.prefix + "  " + reason + "\n";
    queue.Push(OutputTarget::Err, OutputPriority::Verdict, err);
    // A port that could not be opened is the port's failure, as for flash, not the unit's.
    return portFailed ? ExitCode::Port : ExitCode::Unit;
}

} // namespace

int RunVersionCommand(const CliOptions& options) {
    ConsoleOutput output;
    InterruptWatcher interrupts; // before the virtual unit and the queries start their threads
    const SimulatedUnit unit(options.simulate);
    const std::vector<std::string> ports =
        unit.Running() ? std::vector<std::string>{""} : options.ports;
    const bool several = ports.size() > 1;
    std::vector<std::unique_ptr<PortQuery>> queries;
    for (const std::string& port : ports) {
        const std::string name = PortNameFor(port, unit);
        queries.push_back(
            std::make_unique<PortQuery>(options, output.Queue(), name, DevicePathFor(port, unit),
                                        several ? PrintableName(name) + ": " : std::string()));
    }
    // Every port is asked at once; each answer is queued as soon as it is in. A request cuts the
    // wait for an answer short; the query then closes its port.
    std::vector<std::jthread> threads;
    for (const auto& query : queries) {
        threads.emplace_back([&options, &interrupts, &output, &query = *query] {
            const VersionQueryResult result =
                QueryVersion(query.port, query.devicePath,
                             [&interrupts](std::chrono::milliseconds duration) {
                                 interrupts.PauseUnlessInterrupted(ProgramPauseLength(duration));
                             },
                             {.stop = [&interrupts] { return interrupts.Interrupted(); }});
            query.traceLog.flush();
            query.code = Report(options, result, query, interrupts.Interrupted(), output.Queue());
            query.done = true;
            output.Queue().Wake();
        });
    }
    output.PumpUntil([&queries] {
        return std::all_of(queries.begin(), queries.end(),
                           [](const auto& query) { return query->done.load(); });
    });
    threads.clear();
    std::vector<ExitCode> codes;
    for (const auto& query : queries) {
        codes.push_back(query->code);
    }
    output.Drain();
    return static_cast<int>(CombinedExitCode(codes));
}

#include "cli/command_link.h"
#include "cli/commands.h"
#include "cli/console_reporter.h"
#include "cli/exit_codes.h"
#include "cli/interrupt_watcher.h"
#include "cli/port_diagnostics.h"
#include "link/comport.h"
#include "link/frame.h"
#include "update/status_texts.h"
#include "update/update_session.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

// For the progress bar only; the session measures the file itself.
int WholeBlocks(const std::filesystem::path& firmware) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(firmware, error);
    return error ? 0 : static_cast<int>(std::min<std::uintmax_t>(size / BLOCK_SIZE, 1 << 30));
}

// Runs the session and waits for its end; Ctrl-C stops it after its current step.
void RunSession(CComPort& port, const InterruptWatcher& interrupts) {
    const bool started = !interrupts.Interrupted() && StartUpdateThread(port);
    // A request that came while the worker was being started must still reach it.
    if (interrupts.Interrupted()) {
        port.m_running = 0;
    }
    if (!started && !interrupts.Interrupted()) {
        ToolMessage() << "could not start the update thread\n";
    }
    WaitForUpdateThread(port);
}

} // namespace

int RunFlashCommand(const CliOptions& options) {
    TracingSerial tracing(PlatformSerial(), std::cerr);
    CComPort port(SerialFor(options, tracing));
    InterruptWatcher interrupts(port.m_running); // before the virtual unit starts its threads
    const SimulatedUnit unit(options.simulate);
    port.m_strPortPath = DevicePathFor(options, unit);
    port.m_strFirmwarePath = options.firmware;

    ConsoleReporter reporter(std::cout, std::cerr,
                             {.format = options.json ? OutputFormat::Json : OutputFormat::Text,
                              .blocksTotal = WholeBlocks(options.firmware),
                              .devicePath = port.m_strPortPath,
                              .progressBar = IsTerminal(stderr) && !options.trace,
                              .statusOnSameTerminal = IsTerminal(stdout)});
    port.m_pOwner = &reporter;
    RunSession(port, interrupts);
    reporter.Finish();

    const std::optional<std::string> lastStatus = reporter.LastStatus();
    ExitCode code = ExitCodeForSession(lastStatus, interrupts.Interrupted());
    if (lastStatus == status_text::kOpenPortError) {
        ToolMessage() << DescribeOpenFailure(port.m_strPortPath, port.m_openError);
    }
    if (code == ExitCode::Interrupted) {
        ToolMessage() << "interrupted: the session was stopped and the port closed\n";
    }
    if (code == ExitCode::Ok && unit.Running()) {
        const ImageCheck check = unit.CheckFlash(options.firmware);
        ToolMessage() << check.summary << '\n';
        if (!check.intact) {
            code = ExitCode::Unit;
        }
    }
    return static_cast<int>(code);
}

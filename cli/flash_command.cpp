#include "cli/command_link.h"
#include "cli/commands.h"
#include "cli/console_reporter.h"
#include "cli/exit_codes.h"
#include "cli/interrupt_watcher.h"
#include "link/comport.h"
#include "link/port_diagnostics.h"
#include "update/firmware_image.h"
#include "update/update_session.h"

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

// The image's bytes after its last whole block are never sent; say so before anything is.
void DescribeImage(const FirmwareImage& image) {
    if (image.problem != ImageProblem::None || image.UnsentTailBytes() == 0) {
        return;
    }
    ToolMessage() << image.path.string() << ": " << image.WholeBlocks() << " blocks of 32 bytes; "
                  << image.UnsentTailBytes()
                  << " bytes at the end are not a whole block and will not be sent\n";
}

// Runs the session and waits for its end; Ctrl-C stops it after its current step.
void RunSession(CComPort& port, UpdateJob job, const InterruptWatcher& interrupts) {
    const bool started = !interrupts.Interrupted() && StartUpdate(port, std::move(job));
    // A request that came while the worker was being started must still reach it.
    if (interrupts.Interrupted()) {
        RequestUpdateStop(port);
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
    InterruptWatcher interrupts(port); // before the virtual unit starts its threads
    const SimulatedUnit unit(options.simulate);
    const auto image = LoadFirmwareImage(options.firmware);
    DescribeImage(*image);
    const std::string devicePath = DevicePathFor(options, unit);

    ConsoleReporter reporter(std::cout, std::cerr,
                             {.format = options.json ? OutputFormat::Json : OutputFormat::Text,
                              .blocksTotal = image->WholeBlocks(),
                              .devicePath = devicePath,
                              .latencyTimer = FindUsbLatencyTimer(devicePath),
                              .progressBar = IsTerminal(stderr) && !options.trace,
                              .statusOnSameTerminal = IsTerminal(stdout)});
    RunSession(port, {.portPath = devicePath, .image = image, .observer = &reporter}, interrupts);
    reporter.Finish();

    const std::optional<UpdateOutcome> outcome = reporter.Outcome();
    ExitCode code = ExitCodeForOutcome(outcome, interrupts.Interrupted());
    if (outcome == UpdateOutcome::PortError) {
        ToolMessage() << DescribeOpenFailure(devicePath, port.m_openError);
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

// veltor-sim: a virtual unit on a pseudo-terminal for trying the updater by hand or from
// scripts. Prints the device path first, serves until SIGINT, SIGTERM or SIGHUP, then reports.
#include "res/tool_version.h"
#include "sim/sim_arguments.h"
#include "sim/virtual_unit.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include <pthread.h>

namespace {
bool SaveImage(const std::filesystem::path& path, const std::vector<std::uint8_t>& image) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(file);
}

void PrintSummary(const VirtualUnitReport& report) {
    std::cerr << "veltor-sim: " << report.frameCount << " frames, " << report.blocks << " blocks, "
              << report.errorCount << " errors\n";
    if (report.errorCount > report.errors.size()) {
        std::cerr << "veltor-sim: the latest " << report.errors.size() << " errors:\n";
    }
    for (const std::string& error : report.errors) {
        std::cerr << "veltor-sim: error: " << error << '\n';
    }
}
} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto parsed = ParseSimArguments(arguments);
    if (const auto* error = std::get_if<ArgumentError>(&parsed)) {
        std::cerr << "veltor-sim: " << error->text << '\n' << SimUsage();
        return 2;
    }
    const auto& simArguments = std::get<SimArguments>(parsed);
    if (simArguments.helpAsked) {
        std::cout << SimUsage();
        return 0;
    }
    if (simArguments.versionAsked) {
        std::cout << "veltor-sim " << ToolVersion() << '\n';
        return 0;
    }

    // Blocked before the unit's thread starts, so that it inherits the mask and only sigwait
    // below ever takes these signals. A shell starts background jobs with SIGINT ignored, and an
    // ignored signal is dropped before sigwait could see it, hence the default handling first.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, SIG_DFL);
        sigaddset(&endSignals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    VirtualUnitReport report;
    {
        VirtualUnit unit(simArguments.unit);
        std::cout << unit.DevicePath() << std::endl;
        int received = 0;
        sigwait(&endSignals, &received);
        report = unit.Report();
    }

    bool saved = true;
    if (simArguments.savePath) {
        saved = SaveImage(*simArguments.savePath, report.image);
        if (!saved) {
            std::cerr << "veltor-sim: cannot write " << simArguments.savePath->string() << '\n';
        }
    }
    PrintSummary(report);
    return saved && report.errorCount == 0 ? 0 : 1;
}

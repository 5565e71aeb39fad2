/*
 * Times how long the dialog takes to show its window against a plain window with the same
 * controls, and returns the result as one table row. MeasureDialogStartup writes a settings file
 * and a large image, then starts the two programs alternately with one shared environment.
 * TimeUntilShown times a single start by waiting for the child's "shown" line, and the medians of
 * both lists give the ratio.
 */
#include "dialog_child.h"
#include "measurements.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An odd count gives a true middle run: 9 / 2 is 4, the fifth of nine sorted times.
constexpr int kStartupRuns = 9; // of each program, taken in turns
constexpr double kStartupGoal = 1.2;
constexpr std::chrono::seconds kShownTimeout{30};
// Nearly 2 MiB: the largest image a session sends, read and digested when it is remembered.
constexpr std::size_t kRememberedImageBytes = 2'097'120;

// From the start of the process to its "shown" line; none when it never came.
std::optional<Seconds> TimeUntilShown(const std::string& program,
                                      const std::vector<std::string>& environment) {
    // Read before the child is created, so that launching the process counts towards the time.
    const Clock::time_point start = Clock::now();
    DialogChild child(program, {}, environment);
    if (!child.Started()) {
        return std::nullopt;
    }
    // Other output lines are skipped. The timeout is passed to each read, so it does not limit the
    // start as a whole.
    while (const std::optional<std::string> line = child.ReadLine(kShownTimeout)) {
        if (*line == "shown") {
            return Clock::now() - start;
        }
    }
    return std::nullopt;
}

// Needs a sorted, non-empty list: the middle element is taken as the median and the front as the
// minimum.
std::string Milliseconds(const std::vector<Seconds>& sorted) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.0f ms (min %.0f)",
                  sorted[sorted.size() / 2].count() * 1000, sorted.front().count() * 1000);
    return text.data();
}

} // namespace

TableRow MeasureDialogStartup(const fs::path& dir) {
    const std::string what = "dialog start-up until shown, median";
    // The choices a user left: a unit's port and the largest image, both restored at start.
    VirtualUnit unit;
    const fs::path image = dir / "remembered.bin";
    WriteBenchImage(image, kRememberedImageBytes);
    fs::create_directories(dir / "dialog-config" / "VELTOR");
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the first start.
    std::ofstream(dir / "dialog-config" / "VELTOR" / "Updater.conf")
        << "[General]\nlastPort=" << unit.DevicePath() << "\nlastFile=" << image.string() << "\n";
    const std::vector<std::string> environment = {
        "XDG_CONFIG_HOME=" + (dir / "dialog-config").string(),
        "XDG_STATE_HOME=" + (dir / "dialog-state").string(), "VELTOR_REPORT_SHOWN=1"};

    std::vector<Seconds> dialog;
    std::vector<Seconds> reference;
    for (int run = 0; run < kStartupRuns; ++run) {
        const auto dialogRun = TimeUntilShown(VELTOR_UPDATER_PATH, environment);
        const auto referenceRun = TimeUntilShown(VELTOR_SAME_CONTROLS_PATH, environment);
        // One missing start ends the row as a miss; when both are missing, the dialog is named.
        if (!dialogRun || !referenceRun) {
            return {what,     dialogRun ? "reference window not shown" : "dialog not shown",
                    "",       "",
                    "<= 1.2", false};
        }
        dialog.push_back(*dialogRun);
        reference.push_back(*referenceRun);
    }
    std::sort(dialog.begin(), dialog.end());
    std::sort(reference.begin(), reference.end());
    // Medians of 230 ms and 200 ms give 1.15, which passes; 250 ms would give 1.25 and miss.
    const double ratio = dialog[dialog.size() / 2] / reference[reference.size() / 2];
    std::array<char, 32> ratioText{};
    std::snprintf(ratioText.data(), ratioText.size(), "%.2f", ratio);
    return {what,
            Milliseconds(dialog),
            Milliseconds(reference) + " same controls",
            ratioText.data(),
            "<= 1.2",
            ratio <= kStartupGoal};
}

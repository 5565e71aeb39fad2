#include "dialog_child.h"
#include "measurements.h"

#include <array>
#include <cstdio>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int kFlashes = 10;
constexpr std::size_t kImageBytes = 2'097'120; // the largest image a session sends
constexpr long kGrowthGoalKiB = 10'000'000 / 1024;
constexpr std::chrono::minutes kFlashTimeout{5};

} // namespace

// The real dialog in a process of its own, the unit in this one: the dialog's resident memory
// after the last of ten sessions against that after the first. The history keeps one line of
// block progress per session and the image is read anew for each, so nothing should grow with
// the sessions.
TableRow MeasureDialogMemory(const fs::path& dir) {
    const std::string what = "dialog memory, 10 flashes of 2,097,120 B";
    const fs::path image = dir / "dialog-memory.bin";
    WriteBenchImage(image, kImageBytes);
    VirtualUnit unit;
    DialogChild dialog(VELTOR_DIALOG_MEMORY_PATH,
                       {unit.DevicePath(), image.string(), std::to_string(kFlashes)},
                       {"XDG_STATE_HOME=" + (dir / "dialog-state").string()});
    long first = 0;
    long last = 0;
    for (int flash = 1; flash <= kFlashes; ++flash) {
        const std::optional<std::string> line = dialog.ReadLine(kFlashTimeout);
        std::istringstream fields(line.value_or(""));
        int number = 0;
        std::string outcome;
        long kib = 0;
        fields >> number >> outcome >> kib;
        if (number != flash || outcome != "complete") {
            return {what, "flash " + std::to_string(flash) + " failed", "", "", "<= +10 MB", false};
        }
        (flash == 1 ? first : last) = kib;
    }
    const long growth = last - first;
    std::array<char, 64> measured{};
    std::snprintf(measured.data(), measured.size(), "%.1f MiB after 10th",
                  static_cast<double>(last) / 1024);
    std::array<char, 64> reference{};
    std::snprintf(reference.data(), reference.size(), "%.1f MiB after 1st",
                  static_cast<double>(first) / 1024);
    std::array<char, 32> change{};
    std::snprintf(change.data(), change.size(), "%+.1f MB", static_cast<double>(growth) * 1.024e-3);
    return {what,          measured.data(), reference.data(),
            change.data(), "<= +10 MB",     growth <= kGrowthGoalKiB};
}

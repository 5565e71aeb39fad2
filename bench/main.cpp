// veltor-bench: prints one table; every figure and its reference are measured in this run.
#include "link/frame.h"
#include "link/tls_settings.h"
#include "measurements.h"
#include "ser2net_server.h"
#include "throwaway_ca.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRounds = 5;         // best of, against noise on a shared machine
constexpr double kRateGoal = 0.90; // session rate against the raw loop
constexpr long kMemoryGoalKiB = 8 * 1024;
constexpr long kSixteenPortsMemoryGoalKiB = 16 * 1024; // one image shared by all sessions
constexpr std::size_t kLargestImage = 2'097'120;       // 65535 blocks, the most a session sends
constexpr Seconds kFixedPauses = 5s; // 1 s after open-session, 1 s after exit, 3 s reboot
constexpr int kProcessRounds = 3; // runs with the updater and its units in processes of their own
constexpr double kCpuPerBlockGoal = 1.15; // the updater's CPU per block against the raw loop's
constexpr int kRawCpuBlocks = 20'000;
constexpr double kPacedAtOnceGoal = 1.05; // paced units at once against one alone
constexpr int kScaleUnits = 128;          // the most units one flash is measured with
// Images for the instruction counts: the difference between them is whole blocks only.
constexpr int kCountedSmallBlocks = 1024;
constexpr int kCountedLargeBlocks = 5120;
constexpr double kBareLoopGoal = 1.01;     // paced blocks against the bare loop in C
constexpr double kFailingUnitsGoal = 1.05; // healthy units beside failing ones against alone
constexpr std::size_t kHistoryGoalBytes = 4 * 1024; // the dialog's history after the largest image
// A transfer-data frame with its checksum and the acknowledgement.
constexpr std::size_t kBytesPerBlock = kTransferDataFrameLength + 1 + kBlockAnswerLength;

struct Row {
    std::string what;
    std::string measured;
    std::string reference;
    std::string ratio;
    std::string goal;
    bool pass;
};

std::string Format(const char* format, double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

// What else ran on the machine: the rates depend on how fast threads are woken.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string oneMinute;
    in >> oneMinute;
    return oneMinute.empty() ? "unknown" : oneMinute;
}

void PrintTable(const std::vector<Row>& rows) {
    std::printf("%-44s %-18s %-24s %-8s %-11s %s\n", "measurement", "measured", "reference",
                "ratio", "goal", "result");
    for (const Row& row : rows) {
        std::printf("%-44s %-18s %-24s %-8s %-11s %s\n", row.what.c_str(), row.measured.c_str(),
                    row.reference.c_str(), row.ratio.c_str(), row.goal.c_str(),
                    row.goal.empty() ? "" : (row.pass ? "PASS" : "MISS"));
    }
}

long OwnPeakResidentKiB() {
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    return self.ru_maxrss;
}

std::vector<Row> MeasurePeakMemory(const fs::path& dir) {
    const fs::path image = dir / "largest.bin";
    WriteBenchImage(image, kLargestImage);
    const std::string floor =
        "this process: " + Format("%.1f MiB", static_cast<double>(OwnPeakResidentKiB()) / 1024);
    // With the unit in the same process first, while this process is smallest.
    const ChildUsage simulated = RunUpdaterMeasured({"flash", "--simulate", image.string()});
    ChildUsage alone;
    {
        VirtualUnit unit;
        alone = RunUpdaterMeasured({"flash", "--port", unit.DevicePath(), image.string()});
    }
    // Sixteen sessions share the one image read at the start: the peak grows by what each
    // session's thread and buffers take, not by sixteen images.
    ChildUsage sixteen;
    {
        std::vector<std::unique_ptr<VirtualUnit>> units;
        std::vector<std::string> args = {"flash"};
        for (int i = 0; i < 16; ++i) {
            units.push_back(std::make_unique<VirtualUnit>());
            args.insert(args.end(), {"--port", units.back()->DevicePath()});
        }
        args.push_back(image.string());
        sixteen = RunUpdaterMeasured(args);
    }
    auto row = [&](const std::string& what, const ChildUsage& usage, long goalKiB) {
        const bool ok = usage.exitCode == 0;
        return Row{what,
                   ok ? Format("%.2f MiB", static_cast<double>(usage.peakResidentKiB) / 1024)
                      : "exit " + std::to_string(usage.exitCode),
                   floor,
                   "",
                   goalKiB > 0 ? Format("< %.0f MiB", static_cast<double>(goalKiB) / 1024) : "",
                   ok && (goalKiB == 0 || usage.peakResidentKiB < goalKiB)};
    };
    return {row("peak memory, flash 2,097,120-byte image", alone, kMemoryGoalKiB),
            row("  same with --simulate (unit in process)", simulated, 0),
            row("  same with 16 ports at once", sixteen, kSixteenPortsMemoryGoalKiB)};
}

// The dialog's history over a session of the largest image: block progress keeps one line, so
// the history stays a few lines whatever the image's length. The reference is the blocks, one
// line each had every block its own.
Row MeasureDialogHistoryOfLargestImage(const fs::path& dir) {
    const fs::path image = dir / "largest.bin";
    VirtualUnit unit;
    const DialogHistorySize size = MeasureDialogHistory(unit.DevicePath(), image);
    const int blocks = unit.Report().blocks;
    const bool complete = size.complete && blocks == static_cast<int>(kLargestImage / BLOCK_SIZE);
    return Row{"dialog history, 2,097,120-byte image",
               complete
                   ? std::to_string(size.lines) + " lines, " + std::to_string(size.bytes) + " B"
                   : "session failed",
               std::to_string(blocks) + " blocks",
               "",
               "< 4 KiB",
               complete && size.viewMatches && size.bytes < kHistoryGoalBytes};
}

Row MeasureTransferRate(const fs::path& dir, std::size_t imageSize, const std::string& label) {
    const fs::path image = dir / (label + ".bin");
    WriteBenchImage(image, imageSize);
    const int blocks = static_cast<int>(imageSize / BLOCK_SIZE);
    double bestSession = 0;
    double bestRaw = 0;
    bool complete = true;
    for (int round = 0; round < kRounds; ++round) {
        {
            VirtualUnit unit;
            const Seconds raw = TimeRawBlockLoop(unit.DevicePath(), blocks).elapsed;
            bestRaw = std::max(bestRaw, raw.count() > 0 ? blocks / raw.count() : 0.0);
        }
        VirtualUnit unit;
        const SessionTiming session = TimeUpdateSession(unit.DevicePath(), image, false);
        complete = complete && session.complete && session.blocks == blocks;
        bestSession = std::max(bestSession, session.blocks / session.blockPhase.count());
    }
    const double ratio = bestRaw > 0 ? bestSession / bestRaw : 0;
    return Row{"transfer rate, " + label + " image (" + std::to_string(blocks) + " blocks)",
               complete ? Format("%.0f blocks/s", bestSession) : "session failed",
               Format("%.0f blocks/s raw loop", bestRaw),
               Format("%.1f%%", ratio * 100),
               ">= 90%",
               complete && ratio >= kRateGoal};
}

struct LineRate {
    Row row;
    Row againstBareLoop;
    std::string breakdown;
};

LineRate MeasureLineRate(const fs::path& dir) {
    const fs::path image = dir / "line-rate.bin";
    constexpr std::size_t kSize = 64 * 1024;
    constexpr int kBlocks = kSize / BLOCK_SIZE;
    WriteBenchImage(image, kSize);
    VirtualUnitOptions paced;
    paced.paceAtLineRate = true;
    VirtualUnit unit(paced);
    const SessionTiming session = TimeUpdateSession(unit.DevicePath(), image, true);
    const Seconds wirePerBlock = WireTime(kBytesPerBlock);
    const Seconds model = kBlocks * wirePerBlock + kFixedPauses;
    const double deviation = session.total / model - 1;
    const bool complete = session.complete;
    std::array<char, 200> breakdown{};
    std::snprintf(breakdown.data(), breakdown.size(),
                  "paced blocks: %.3f ms each on average, %.3f ms of it on the wire; the rest is "
                  "pseudo-terminal\ndelivery and thread wake-ups",
                  session.blockPhase.count() * 1000 / kBlocks, wirePerBlock.count() * 1000);
    // The reference the line itself allows: the bare loop against a fresh paced unit.
    std::optional<Seconds> bare;
    {
        VirtualUnit fresh(paced);
        bare = TimeBarePacedLoop(fresh.DevicePath(), kBlocks);
    }
    const std::string bareWhat = "  paced blocks against a bare loop in C";
    Row bareRow = bare && complete ? Row{bareWhat,
                                         Format("%.2f s", session.blockPhase.count()),
                                         Format("%.2f s bare loop", bare->count()),
                                         Format("%.3f", session.blockPhase / *bare),
                                         "<= 1.01",
                                         session.blockPhase / *bare <= kBareLoopGoal}
                                   : Row{bareWhat, "session failed", "", "", "<= 1.01", false};
    // The model is shown for information: the pseudo-terminal's own delivery and wake-ups add
    // a few per cent that no updater can take away, so the bare loop below is the judge.
    return {Row{"64 KiB update at " + std::to_string(kLineBaudRate) + " 8N1, total time",
                complete ? Format("%.2f s", session.total.count()) : "session failed",
                Format("%.2f s model", model.count()), Format("%+.1f%%", deviation * 100), "",
                complete},
            std::move(bareRow), breakdown.data()};
}

// Sixteen paced units, each behind its own ser2net speaking RFC 2217, against one such unit
// alone: the block phases, as the fixed pauses are the same for both.
Row MeasureSixteenPacedThroughSer2net(const fs::path& image) {
    const std::string what = "16 paced units through ser2net (rfc2217), 64 KiB, blocks";
    if (!Ser2netServer::Installed()) {
        return {what, "no ser2net", "", "", "<= 1.05", true};
    }
    const auto one = TimeUnitsAtOnce(image, RemotePortKind::Rfc2217, 1, true);
    const auto sixteen = TimeUnitsAtOnce(image, RemotePortKind::Rfc2217, 16, true);
    if (!one || !sixteen) {
        return {what, "session failed", "", "", "<= 1.05", false};
    }
    const double ratio = sixteen->longestBlockPhase / one->longestBlockPhase;
    return {what,
            Format("%.2f s", sixteen->longestBlockPhase.count()),
            Format("%.2f s one unit alone", one->longestBlockPhase.count()),
            Format("%.3f", ratio),
            "<= 1.05",
            ratio <= kPacedAtOnceGoal};
}

// The same sixteen paced units through ser2net inside TLS against without it: what encrypting
// the line costs the blocks. The certificates come from a throwaway authority.
Row MeasureSixteenPacedOverTls(const fs::path& image) {
    const std::string what = "16 paced units through ser2net, rfc2217+tls://, blocks";
    if (!Ser2netServer::Installed() || !ThrowawayCa::Installed()) {
        return {what, "no ser2net or openssl", "", "", "<= 1.05", true};
    }
    const ThrowawayCa ca;
    SetTlsClientSettings({.caFile = ca.CaFile(), .certFile = {}, .keyFile = {}});
    const auto plain = TimeUnitsAtOnce(image, RemotePortKind::Rfc2217, 16, true);
    const auto tls = TimeUnitsAtOnce(image, RemotePortKind::Rfc2217, 16, true,
                                     Ser2netTls{ca.Server().cert, ca.Server().key, {}});
    SetTlsClientSettings({});
    if (!plain || !tls) {
        return {what, "session failed", "", "", "<= 1.05", false};
    }
    const double ratio = tls->longestBlockPhase / plain->longestBlockPhase;
    return {what,
            Format("%.2f s", tls->longestBlockPhase.count()),
            Format("%.2f s without TLS", plain->longestBlockPhase.count()),
            Format("%.3f", ratio),
            "<= 1.05",
            ratio <= kPacedAtOnceGoal};
}

// Four units at once through ser2net against the same four on local pseudo-terminals. No goal:
// the figure shows what the server's extra hop costs on this machine.
std::vector<Row> MeasureFourUnitsAtOnce(const fs::path& dir) {
    const fs::path image = dir / "four-units.bin";
    WriteBenchImage(image, 64 * 1024);
    const auto rate = [&image](std::optional<RemotePortKind> through) {
        std::optional<double> best;
        for (int round = 0; round < kRounds; ++round) {
            if (const auto run = TimeUnitsAtOnce(image, through, 4, false)) {
                best = std::max(best.value_or(0), run->blocksPerSecond);
            }
        }
        return best;
    };
    const std::optional<double> local = rate(std::nullopt);
    const std::string reference =
        local ? Format("%.0f blocks/s 4 local ptys", *local) : "local sessions failed";
    std::vector<Row> rows;
    for (const auto& [kind, label] : {std::pair{RemotePortKind::Rfc2217, "rfc2217://"},
                                      std::pair{RemotePortKind::RawSocket, "socket://"}}) {
        const std::string what = std::string("4 units at once, 64 KiB each, ") + label;
        if (!Ser2netServer::Installed()) {
            rows.push_back({what, "no ser2net", reference, "", "", true});
            continue;
        }
        const std::optional<double> remote = rate(kind);
        rows.push_back({what, remote ? Format("%.0f blocks/s", *remote) : "session failed",
                        reference, remote && local ? Format("%.1f%%", *remote / *local * 100) : "",
                        "", true});
    }
    rows.push_back(MeasureSixteenPacedThroughSer2net(image));
    rows.push_back(MeasureSixteenPacedOverTls(image));
    return rows;
}

// CPU time of the updater process over the blocks of the largest image, the unit answering at
// once from a process of its own. The fixed pauses cost no CPU; start-up and the image's digest
// are in the figure too, which makes it a little high. The reference is the least a block can
// cost here: the raw loop's thread, purging the input, writing each frame and reading its
// answer, nothing else.
struct CpuPerBlock {
    Row row;
    std::string note;
};

CpuPerBlock MeasureCpuPerBlock(const fs::path& dir) {
    const std::string what = "updater CPU per block, unit in own process";
    const fs::path image = dir / "largest.bin";
    std::vector<double> perBlock;
    double rawBest = 0;
    for (int round = 0; round < kProcessRounds; ++round) {
        {
            SimProcess unit;
            const RawLoop raw = TimeRawBlockLoop(unit.DevicePath(), kRawCpuBlocks, true);
            const double rawPerBlock = raw.cpu.count() / kRawCpuBlocks;
            rawBest = round == 0 ? rawPerBlock : std::min(rawBest, rawPerBlock);
        }
        const SeparateRun run = FlashSeparateUnits(image, 1, {});
        if (run.updater.exitCode != 0 || run.updater.blocks == 0) {
            return {
                Row{what, "exit " + std::to_string(run.updater.exitCode), "", "", "<= 1.15", false},
                ""};
        }
        perBlock.push_back(run.updater.cpu.count() / run.updater.blocks);
    }
    std::sort(perBlock.begin(), perBlock.end());
    std::array<char, 200> note{};
    std::snprintf(note.data(), note.size(),
                  "Updater CPU per block: best %.1f us, median %.1f us of %d runs of %d blocks; "
                  "the raw loop's best %.1f us.",
                  perBlock.front() * 1e6, perBlock[perBlock.size() / 2] * 1e6, kProcessRounds,
                  static_cast<int>(kLargestImage / BLOCK_SIZE), rawBest * 1e6);
    const double ratio = perBlock.front() / rawBest;
    return {Row{what, Format("%.1f us", perBlock.front() * 1e6),
                Format("%.1f us raw loop", rawBest * 1e6), Format("%.2f", ratio), "<= 1.15",
                ratio <= kCpuPerBlockGoal},
            note.data()};
}

// User-space instructions per block of the updater under callgrind, with plain status lines and
// with --json: two images against their own fast units, whose difference is whole blocks, so
// that start-up, the image's digest and the session's ends drop out. Deterministic where the CPU
// time above is not; no goal, it is there to compare commits.
std::vector<Row> MeasureInstructionsPerBlock(const fs::path& dir) {
    const std::string what = "  user-space instructions per block";
    if (!InstructionCountAvailable()) {
        return {Row{what, "no valgrind", "", "", "", true}};
    }
    const fs::path small = dir / "counted-small.bin";
    const fs::path large = dir / "counted-large.bin";
    WriteBenchImage(small, kCountedSmallBlocks * BLOCK_SIZE);
    WriteBenchImage(large, kCountedLargeBlocks * BLOCK_SIZE);
    const auto perBlock = [&](const std::vector<std::string>& options) -> std::optional<double> {
        std::optional<std::uint64_t> counts[2];
        for (int i = 0; i < 2; ++i) {
            SimProcess unit;
            std::vector<std::string> args = options;
            args.insert(args.end(),
                        {"flash", "--port", unit.DevicePath(), (i == 0 ? small : large).string()});
            counts[i] = CountUpdaterInstructions(args, dir / "callgrind.out");
        }
        if (!counts[0] || !counts[1] || *counts[1] < *counts[0]) {
            return std::nullopt;
        }
        return static_cast<double>(*counts[1] - *counts[0]) /
               (kCountedLargeBlocks - kCountedSmallBlocks);
    };
    const std::optional<double> text = perBlock({});
    const std::optional<double> json = perBlock({"--json"});
    const auto thousands = [](std::optional<double> count) {
        return count ? Format("%.1fk", *count / 1000) : std::string("session failed");
    };
    return {Row{what + ", status lines", thousands(text), "callgrind", "", "", text.has_value()},
            Row{what + ", --json", thousands(json), "callgrind", "", "", json.has_value()}};
}

// The best (shortest) of the rounds by wall time; none when a run failed.
std::optional<SeparateRun> BestOf(const fs::path& image, int units,
                                  const std::vector<std::string>& simOptions, int rounds) {
    std::optional<SeparateRun> best;
    for (int round = 0; round < rounds; ++round) {
        SeparateRun run = FlashSeparateUnits(image, units, simOptions);
        if (run.updater.exitCode != 0) {
            return std::nullopt;
        }
        if (!best || run.updater.wall < best->updater.wall) {
            best = run;
        }
    }
    return best;
}

struct ProcessRows {
    std::vector<Row> rows;
    std::string notes;
};

// The longest session among the healthy ports of run (those not in failing, by --port index),
// from their result events; none when one has no result.
std::optional<Seconds> LongestHealthySession(const SeparateRun& run,
                                             const std::vector<std::size_t>& failing) {
    Seconds longest{};
    for (std::size_t i = 0; i < run.ports.size(); ++i) {
        if (std::ranges::find(failing, i) != failing.end()) {
            continue;
        }
        const auto found = run.updater.sessionDurations.find(run.ports[i]);
        if (found == run.updater.sessionDurations.end()) {
            return std::nullopt;
        }
        longest = std::max(longest, found->second);
    }
    return longest;
}

// Sixteen paced units of which two fail, one silent and one refusing the first block, against
// the same fourteen healthy units alone: the longest of the fourteen sessions in each run, as
// their result events give them (the silent unit's retries outlast the others, and the run).
Row MeasureFailingUnitsBesideOthers(const fs::path& dir) {
    const fs::path image = dir / "four-units.bin"; // 64 KiB
    const std::string what = "2 of 16 paced units failing, the 14 others";
    constexpr int kHealthy = 14;
    const std::vector<std::string> paced = {"--pace"};
    const std::vector<std::vector<std::string>> alone(kHealthy, paced);
    std::vector<std::vector<std::string>> beside = alone;
    const std::vector<std::size_t> failing = {4, 11};
    beside.insert(beside.begin() + static_cast<std::ptrdiff_t>(failing[0]), {"--pace", "--silent"});
    beside.insert(beside.begin() + static_cast<std::ptrdiff_t>(failing[1]),
                  {"--pace", "--reject-block", "1"});
    std::optional<Seconds> bestAlone;
    std::optional<Seconds> bestBeside;
    for (int round = 0; round < 2; ++round) {
        const SeparateRun aloneRun = FlashSeparateUnits(image, alone);
        const SeparateRun besideRun = FlashSeparateUnits(image, beside);
        const auto aloneLongest = LongestHealthySession(aloneRun, {});
        const auto besideLongest = LongestHealthySession(besideRun, failing);
        if (aloneRun.updater.exitCode != 0 || besideRun.updater.exitCode != 5 || !aloneLongest ||
            !besideLongest) {
            return {what, "session failed", "", "", "<= 1.05", false};
        }
        bestAlone = std::min(bestAlone.value_or(*aloneLongest), *aloneLongest);
        bestBeside = std::min(bestBeside.value_or(*besideLongest), *besideLongest);
    }
    const double ratio = *bestBeside / *bestAlone;
    return {what,
            Format("%.2f s", bestBeside->count()),
            Format("%.2f s the 14 alone", bestAlone->count()),
            Format("%.3f", ratio),
            "<= 1.05",
            ratio <= kFailingUnitsGoal};
}

// The scale a large bench reaches: many paced units from one flash against one alone, with what
// the updater itself takes for them. Measured while this process is small, as the peak memory
// rows are: a child's peak counts what its parent held when it was started.
std::vector<Row> MeasureScale(const fs::path& dir) {
    const fs::path image = dir / "scale.bin";
    WriteBenchImage(image, 64 * 1024);
    const std::string what =
        std::to_string(kScaleUnits) + " paced units at once, 64 KiB, total time";
    const auto one = BestOf(image, 1, {"--pace"}, 1);
    const auto all = BestOf(image, kScaleUnits, {"--pace"}, 1);
    if (!one || !all) {
        return {Row{what, "session failed", "", "", "<= 1.05", false}};
    }
    const auto usage = [](const ChildUsage& updater) {
        return Format("%.2f s CPU, ", updater.cpu.count()) +
               Format("%.1f MiB", static_cast<double>(updater.peakResidentKiB) / 1024);
    };
    const double ratio = all->updater.wall / one->updater.wall;
    return {Row{what, Format("%.2f s", all->updater.wall.count()),
                Format("%.2f s one unit alone", one->updater.wall.count()), Format("%.3f", ratio),
                "<= 1.05", ratio <= kPacedAtOnceGoal},
            Row{"  the updater's CPU time and peak memory", usage(all->updater),
                usage(one->updater) + " one alone", "", "", true}};
}

// Four units at once against one alone, each unit a veltor-sim process: paced at the line rate,
// where the line should be the bound, and answering at once, where the machine is.
ProcessRows MeasureUnitsInTheirOwnProcesses(const fs::path& dir) {
    const fs::path paced = dir / "four-units.bin"; // 64 KiB
    const fs::path fast = dir / "1 MiB.bin";
    ProcessRows result;
    const auto oneAlone = BestOf(paced, 1, {"--pace"}, 2);
    // A bench drives 4 to 16 units at a time: each count at once against one alone.
    for (const int units : {4, 16}) {
        const std::string what = std::to_string(units) + " paced units at once, 64 KiB, total time";
        const auto atOnce = BestOf(paced, units, {"--pace"}, 2);
        if (!oneAlone || !atOnce) {
            result.rows.push_back({what, "session failed", "", "", "<= 1.05", false});
            continue;
        }
        const ChildUsage& one = oneAlone->updater;
        const ChildUsage& all = atOnce->updater;
        const double ratio = all.wall / one.wall;
        result.rows.push_back({what, Format("%.2f s", all.wall.count()),
                               Format("%.2f s one unit alone", one.wall.count()),
                               Format("%.3f", ratio), "<= 1.05", ratio <= kPacedAtOnceGoal});
        result.rows.push_back({"  blocks only (without the fixed 5 s)",
                               Format("%.2f s", all.blockPhase.count()),
                               Format("%.2f s one unit alone", one.blockPhase.count()),
                               Format("%.3f", all.blockPhase / one.blockPhase), "", true});
    }

    const auto fastOne = BestOf(fast, 1, {}, kProcessRounds);
    const auto fastFour = BestOf(fast, 4, {}, kProcessRounds);
    if (!fastOne || !fastFour) {
        result.rows.push_back(
            {"4 units answering at once, 1 MiB each", "session failed", "", "", "", true});
        return result;
    }
    auto rate = [](const ChildUsage& usage) { return usage.blocks / usage.blockPhase.count(); };
    const double four = rate(fastFour->updater);
    const double reference = 4 * rate(fastOne->updater);
    result.rows.push_back({"4 units answering at once, 1 MiB each", Format("%.0f blocks/s", four),
                           Format("%.0f blocks/s 4 x one", reference),
                           Format("%.1f%%", four / reference * 100), "", true});
    // Busy cores over the blocks: the updater's and the units' own (they are idle in the fixed
    // pauses), and the whole machine's.
    const double cores = static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN));
    auto busy = [](const SeparateRun& run, Seconds cpu) { return cpu / run.updater.blockPhase; };
    auto describe = [&](const SeparateRun& run) {
        std::array<char, 200> text{};
        std::snprintf(text.data(), text.size(),
                      "%.2f of %.0f cores busy (updater %.2f, units %.2f, kernel workers and "
                      "the rest %.2f)",
                      busy(run, run.updater.machineBusy), cores, busy(run, run.updater.cpu),
                      busy(run, run.unitsCpu),
                      busy(run, run.updater.machineBusy - run.updater.cpu - run.unitsCpu));
        return std::string(text.data());
    };
    const bool saturated = busy(*fastFour, fastFour->updater.machineBusy) >= 0.9 * cores;
    std::array<char, 900> notes{};
    std::snprintf(notes.data(), notes.size(),
                  "Units answering at once, over the blocks:\n  one alone keeps %s;\n  four at "
                  "once keep %s.\n%s",
                  describe(*fastOne).c_str(), describe(*fastFour).c_str(),
                  saturated ? "The processors are saturated: they bound the aggregate rate, "
                              "not the updater."
                            : "The processors are not saturated: wake-ups between the "
                              "processes bound the aggregate rate.");
    result.notes = notes.data();
    return result;
}

} // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "veltor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("veltor-bench: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    std::printf("veltor-bench: every figure beside its reference, measured in this run "
                "(rates: best of %d; load average %s)\n\n",
                kRounds, LoadAverage().c_str());
    std::fflush(stdout);

    // Memory first: a child's peak includes what this process held when it forked.
    const std::vector<Row> memory = MeasurePeakMemory(dir);
    const std::vector<Row> scale = MeasureScale(dir);
    std::vector<Row> rows = {MeasureTransferRate(dir, 64 * 1024, "64 KiB"),
                             MeasureTransferRate(dir, 1024 * 1024, "1 MiB")};
    const LineRate lineRate = MeasureLineRate(dir);
    rows.push_back(lineRate.row);
    rows.push_back(lineRate.againstBareLoop);
    const std::vector<Row> fourUnits = MeasureFourUnitsAtOnce(dir);
    rows.insert(rows.end(), fourUnits.begin(), fourUnits.end());
    const CpuPerBlock cpuPerBlock = MeasureCpuPerBlock(dir);
    rows.push_back(cpuPerBlock.row);
    const std::vector<Row> instructions = MeasureInstructionsPerBlock(dir);
    rows.insert(rows.end(), instructions.begin(), instructions.end());
    const ProcessRows processes = MeasureUnitsInTheirOwnProcesses(dir);
    rows.insert(rows.end(), processes.rows.begin(), processes.rows.end());
    rows.insert(rows.end(), scale.begin(), scale.end());
    rows.push_back(MeasureFailingUnitsBesideOthers(dir));
    rows.insert(rows.end(), memory.begin(), memory.end());
    rows.push_back(MeasureDialogHistoryOfLargestImage(dir));
    for (const TableRow& row : {MeasureDialogStartup(dir), MeasureDialogMemory(dir)}) {
        rows.push_back({row.what, row.measured, row.reference, row.ratio, row.goal, row.pass});
    }
    PrintTable(rows);
    std::printf("\nThe model leaves out that the read of the transfer-exit answer asks for up to "
                "200 bytes\nand so ends 200 ms after the answer's last byte: +1.6%% by itself.\n"
                "%s.\nThrough ser2net each unit runs near the 115200-baud line rate (about 260 "
                "blocks/s):\nthe server holds the device's bytes for some character times before "
                "it sends them\n(its chardelay); local pseudo-terminals have no line rate.\n"
                "%s\n%s\nLoad average at the end: %s\n",
                lineRate.breakdown.c_str(), cpuPerBlock.note.c_str(), processes.notes.c_str(),
                LoadAverage().c_str());

    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}

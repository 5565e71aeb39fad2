// The measurements of veltor-bench.
#pragma once

#include "link/frame.h"
#include "link/remote_port_address.h"
#include "ser2net_server.h"
#include "sim/virtual_unit.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

using Seconds = std::chrono::duration<double>;

// A firmware image of size pseudo-random bytes, written in pieces.
void WriteBenchImage(const std::filesystem::path& path, std::size_t size);

struct SessionTiming {
    bool complete = false; // the session ended with UpdateOutcome::Complete
    int blocks = 0;        // acknowledged blocks
    Seconds blockPhase{};  // from the session's opening (the first block follows at once) to the
                           // last acknowledgement
    Seconds total{};       // from the start of the worker to its end
};

// One update session in this process on devicePath. Without real pauses the fixed pauses of
// the session are skipped, which leaves the block phase as it is.
SessionTiming TimeUpdateSession(const std::string& devicePath, const std::filesystem::path& image,
                                bool realPauses);

// The channel's own limit: after opening a session, blocks transfer-data frames written (39
// bytes) and 5-byte answers read, with nothing else in between (but the input purged before
// each frame, as a session does, when purgeBeforeEachBlock): the time of the blocks and the CPU
// time the loop's thread spent on them. Both zero when the port could not be opened or a
// transfer failed.
struct RawLoop {
    Seconds elapsed{};
    Seconds cpu{};
};
RawLoop TimeRawBlockLoop(const std::string& devicePath, int blocks,
                         bool purgeBeforeEachBlock = false);

// A request as it goes on the line: its bytes and their checksum.
template <std::size_t N>
std::vector<std::uint8_t> WithChecksum(const std::array<std::uint8_t, N>& frame) {
    std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    bytes.push_back(FrameChecksum(bytes));
    return bytes;
}

// The same exchanges as a session's blocks (purge, write the frame, read the 5-byte answer) in
// plain system calls on the terminal at devicePath, nothing else: the least blocks take against
// a paced unit. From the first block to the last answer; none when an answer did not come.
std::optional<Seconds> TimeBarePacedLoop(const std::string& devicePath, int blocks);

// Units updated at the same time, each by its own session in this process without the fixed
// pauses: on local pseudo-terminals, or each through its own ser2net on 127.0.0.1; paced units
// take each byte's wire time. With tls, each server serves its port inside TLS (the client's
// trust set with SetTlsClientSettings). Blocks per second of all together (all blocks over the
// longest block phase) and that longest phase; none when a session did not complete.
struct UnitsAtOnce {
    double blocksPerSecond = 0;
    Seconds longestBlockPhase{};
};
std::optional<UnitsAtOnce> TimeUnitsAtOnce(const std::filesystem::path& image,
                                           std::optional<RemotePortKind> through, int units,
                                           bool paced,
                                           const std::optional<Ser2netTls>& tls = std::nullopt);

// The dialog logic's history after one whole session on devicePath, its events delivered as a
// view's event loop would and the fixed pauses skipped: what the history keeps, against the
// blocks the unit took.
struct DialogHistorySize {
    bool complete = false; // the session ended in the success look
    std::size_t lines = 0;
    std::size_t bytes = 0;    // of the history's text, as Copy and Save... give it
    bool viewMatches = false; // the view's lines are the logic's
};
DialogHistorySize MeasureDialogHistory(const std::string& devicePath,
                                       const std::filesystem::path& image);

// A row of the table, as the measurements in files of their own give it.
struct TableRow {
    std::string what;
    std::string measured;
    std::string reference;
    std::string ratio;
    std::string goal;
    bool pass = false;
};

// The Qt dialog, offscreen: the median time from its process's start until its window is shown,
// its remembered port and image restored, against a plain Qt window with the same controls in
// the same run.
TableRow MeasureDialogStartup(const std::filesystem::path& dir);
// The Qt dialog's resident memory after ten sessions of the largest image against that after
// the first.
TableRow MeasureDialogMemory(const std::filesystem::path& dir);

// User and system time together.
Seconds CpuTime(const rusage& usage);

struct ChildUsage {
    int exitCode = -1;
    long peakResidentKiB = 0;
    Seconds cpu{};        // user and system time of the updater, all its threads
    Seconds wall{};       // from the start to the exit
    int blocks = 0;       // acknowledged blocks, of every port, from the progress events
    Seconds blockPhase{}; // the longest port's, from the session's opening to its last
                          // acknowledgement, as the child's JSON events arrived here
    // Every processor's busy time from the first acknowledgement to the last, whoever used it:
    // kernel workers and the rest of the machine too.
    Seconds machineBusy{};
    // Each port's session, from its start to its end, as its result event gives it.
    std::map<std::string, Seconds> sessionDurations;
};

// Runs veltor-update with args as a child process, reads its status lines as they come and
// takes its resources from wait4. Call it while this process is still small: Linux counts the
// memory a child had before its exec too, and a forked child starts with its parent's.
ChildUsage RunUpdaterMeasured(const std::vector<std::string>& args);

// A veltor-sim process serving one virtual unit, stopped (SIGTERM) at the latest when this
// ends.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& options = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Empty when the process could not be started.
    const std::string& DevicePath() const { return m_devicePath; }
    // Stops the process and returns the CPU time it used.
    Seconds Stop();

  private:
    pid_t m_pid = -1;
    std::string m_devicePath;
    Seconds m_cpu{};
};

struct SeparateRun {
    ChildUsage updater;
    Seconds unitsCpu{};             // of every veltor-sim together
    std::vector<std::string> ports; // the units' devices, in --port order
};

// veltor-update flash with one --port per unit, each unit a veltor-sim process of its own
// started with simOptions, as a bench with several adapters would run it.
SeparateRun FlashSeparateUnits(const std::filesystem::path& image, int units,
                               const std::vector<std::string>& simOptions);
// The same with each unit's own options, in --port order.
SeparateRun FlashSeparateUnits(const std::filesystem::path& image,
                               const std::vector<std::vector<std::string>>& unitOptions);

// Whether valgrind is installed, for the instruction counts below.
bool InstructionCountAvailable();
// The user-space instructions veltor-update ran with args under callgrind (deterministic for
// the same program and inputs, whatever else the machine does), its profile written to outFile;
// none when valgrind is missing or the run did not exit 0.
std::optional<std::uint64_t> CountUpdaterInstructions(const std::vector<std::string>& args,
                                                      const std::filesystem::path& outFile);

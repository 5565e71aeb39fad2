#include "measurements.h"
#include "support/child_process.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Times the block phase of every port from the child's JSON events as they arrive: its
// "progress" events, one per acknowledged block, each with its port. The child's output is all
// there is to time it by; whether it succeeded is its exit code's to say. Events come a few
// milliseconds late, as the updater gathers its output, which is nothing against a phase of
// seconds.
class ProgressClock {
  public:
    // True when line is a progress event. A result event gives its port's session duration.
    bool Take(std::string_view line, Clock::time_point arrived) {
        if (line.starts_with(R"({"event":"result",)")) {
            constexpr std::string_view kDurationKey = R"("durationMs":)";
            const std::size_t at = line.find(kDurationKey);
            if (at != std::string_view::npos) {
                m_durations[PortOf(line)] = std::chrono::milliseconds(
                    std::atoll(std::string(line.substr(at + kDurationKey.size(), 20)).c_str()));
            }
            return false;
        }
        if (!line.starts_with(R"({"event":"progress",)")) {
            return false;
        }
        Phase& phase = m_phases[PortOf(line)];
        if (!phase.first) {
            phase.first = arrived;
        }
        phase.last = arrived;
        ++phase.blocks;
        ++m_blocks;
        return true;
    }

    int Blocks() const { return m_blocks; }
    const std::map<std::string, Seconds>& Durations() const { return m_durations; }

    // The longest port's phase from the session's opening to its last acknowledgement: the time
    // from its first to its last acknowledgement, and one block's share on top for the first.
    Seconds LongestPhase() const {
        Seconds longest{};
        for (const auto& [port, phase] : m_phases) {
            if (phase.blocks > 1) {
                const Seconds between = *phase.last - *phase.first;
                longest = std::max<Seconds>(longest, between * phase.blocks / (phase.blocks - 1));
            }
        }
        return longest;
    }

  private:
    static std::string PortOf(std::string_view line) {
        constexpr std::string_view kPortKey = R"("port":")";
        const std::size_t at = line.find(kPortKey);
        if (at == std::string_view::npos) {
            return {};
        }
        const std::size_t start = at + kPortKey.size();
        return std::string(line.substr(start, line.find('"', start) - start));
    }

    struct Phase {
        std::optional<Clock::time_point> first;
        std::optional<Clock::time_point> last;
        int blocks = 0;
    };
    std::map<std::string, Phase> m_phases;
    std::map<std::string, Seconds> m_durations;
    int m_blocks = 0;
};

// Busy time of all processors together since boot, from /proc/stat.
Seconds MachineBusyTime() {
    std::ifstream stat("/proc/stat");
    std::string label;
    long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    stat >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
    return Seconds(static_cast<double>(user + nice + system + irq + softirq) /
                   static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

} // namespace

Seconds CpuTime(const rusage& usage) {
    auto seconds = [](const timeval& time) {
        return Seconds(static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ChildUsage RunUpdaterMeasured(const std::vector<std::string>& args) {
    // JSON events, so that the blocks are timed by their progress events and not by texts.
    std::vector<std::string> argv = {VELTOR_UPDATE_PATH, "--json"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildUsage usage;
    // Status lines come to this process; the diagnostics are not wanted here.
    const auto start = Clock::now();
    SpawnedChild child;
    try {
        child = SpawnChild(std::move(argv), ChildStream::Pipe, ChildStream::Null,
                           InheritedEnvironment());
    } catch (const std::runtime_error&) {
        return usage;
    }
    ProgressClock lines;
    std::optional<Seconds> busyAtFirstBlock;
    Seconds busyAtLastAcknowledgement{};
    std::string pending;
    std::array<char, 16 * 1024> buffer{};
    for (;;) {
        const ssize_t count = ::read(child.out, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        const auto arrived = Clock::now();
        pending.append(buffer.data(), static_cast<std::size_t>(count));
        std::size_t begin = 0;
        bool acknowledged = false;
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n', begin)) {
            const bool progress =
                lines.Take(std::string_view(pending).substr(begin, end - begin), arrived);
            if (progress && !busyAtFirstBlock) {
                busyAtFirstBlock = MachineBusyTime();
            }
            acknowledged = acknowledged || progress;
            begin = end + 1;
        }
        if (acknowledged) {
            busyAtLastAcknowledgement = MachineBusyTime();
        }
        pending.erase(0, begin);
    }
    ::close(child.out);
    int status = 0;
    rusage resources{};
    ::wait4(child.pid, &status, 0, &resources);
    usage.wall = Clock::now() - start;
    usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usage.peakResidentKiB = resources.ru_maxrss; // KiB on Linux
    usage.cpu = CpuTime(resources);
    usage.blocks = lines.Blocks();
    usage.blockPhase = lines.LongestPhase();
    usage.sessionDurations = lines.Durations();
    if (busyAtFirstBlock) {
        usage.machineBusy = busyAtLastAcknowledgement - *busyAtFirstBlock;
    }
    return usage;
}

SimProcess::SimProcess(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {VELTOR_SIM_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    SpawnedChild child;
    try {
        child = SpawnChild(std::move(argv), ChildStream::Pipe, ChildStream::Null,
                           InheritedEnvironment());
    } catch (const std::runtime_error&) {
        return;
    }
    m_pid = child.pid;
    // The first line is the device path.
    char c = 0;
    while (::read(child.out, &c, 1) == 1 && c != '\n') {
        m_devicePath += c;
    }
    ::close(child.out);
}

SimProcess::~SimProcess() {
    Stop();
}

Seconds SimProcess::Stop() {
    if (m_pid <= 0) {
        return m_cpu;
    }
    ::kill(m_pid, SIGTERM);
    int status = 0;
    rusage resources{};
    ::wait4(m_pid, &status, 0, &resources);
    m_pid = -1;
    m_cpu = CpuTime(resources);
    return m_cpu;
}

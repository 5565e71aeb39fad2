#include "measurements.h"
#include "update/status_texts.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// What every acknowledgement's status text holds between its percentage and its block number.
std::string AcknowledgedMark() {
    const std::string text = status_text::BlockAcknowledged(0, 0);
    return text.substr(1, text.size() - 2);
}

// Times the block phase of every port from the status lines as they arrive: from the session's
// opening to the port's last acknowledgement. The child's output is all there is to time it by;
// whether it succeeded is its exit code's to say. Lines come a few milliseconds late, as the
// updater gathers its output, which is nothing against a phase of seconds.
enum class LineKind { Other, SessionOpen, Acknowledgement };

class StatusLineClock {
  public:
    LineKind Take(std::string_view line, Clock::time_point arrived) {
        // With several ports every line starts with "PORT: "; no status text has ": " in it.
        const std::size_t split = line.rfind(": ");
        const std::string port(split == std::string_view::npos ? "" : line.substr(0, split));
        const std::string_view text =
            split == std::string_view::npos ? line : line.substr(split + 2);
        Phase& phase = m_phases[port];
        if (text == m_sessionOpen) {
            phase.opened = arrived;
            return LineKind::SessionOpen;
        }
        if (text.find(m_acknowledgedMark) != std::string_view::npos) {
            phase.lastAcknowledged = arrived;
            ++m_blocks;
            return LineKind::Acknowledgement;
        }
        return LineKind::Other;
    }

    int Blocks() const { return m_blocks; }

    Seconds LongestPhase() const {
        Seconds longest{};
        for (const auto& [port, phase] : m_phases) {
            if (phase.opened && phase.lastAcknowledged) {
                longest = std::max<Seconds>(longest, *phase.lastAcknowledged - *phase.opened);
            }
        }
        return longest;
    }

  private:
    struct Phase {
        std::optional<Clock::time_point> opened;
        std::optional<Clock::time_point> lastAcknowledged;
    };
    const std::string m_sessionOpen = status_text::SessionOpen();
    const std::string m_acknowledgedMark = AcknowledgedMark();
    std::map<std::string, Phase> m_phases;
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
    std::vector<std::string> argvStrings = {VELTOR_UPDATE_PATH};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    ChildUsage usage;
    std::array<int, 2> out{};
    if (::pipe2(out.data(), O_CLOEXEC) != 0) {
        return usage;
    }
    // Status lines come to this process; the diagnostics are not wanted here. posix_spawn starts
    // the child without copying this process's pages, so the child's peak memory is its own.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return usage;
    }
    StatusLineClock lines;
    std::optional<Seconds> busyAtFirstOpen;
    Seconds busyAtLastAcknowledgement{};
    std::string pending;
    std::array<char, 16 * 1024> buffer{};
    for (;;) {
        const ssize_t count = ::read(out[0], buffer.data(), buffer.size());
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
            const LineKind kind =
                lines.Take(std::string_view(pending).substr(begin, end - begin), arrived);
            if (kind == LineKind::SessionOpen && !busyAtFirstOpen) {
                busyAtFirstOpen = MachineBusyTime();
            }
            acknowledged = acknowledged || kind == LineKind::Acknowledgement;
            begin = end + 1;
        }
        if (acknowledged) {
            busyAtLastAcknowledgement = MachineBusyTime();
        }
        pending.erase(0, begin);
    }
    ::close(out[0]);
    int status = 0;
    rusage resources{};
    ::wait4(child, &status, 0, &resources);
    usage.wall = Clock::now() - start;
    usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usage.peakResidentKiB = resources.ru_maxrss; // KiB on Linux
    usage.cpu = CpuTime(resources);
    usage.blocks = lines.Blocks();
    usage.blockPhase = lines.LongestPhase();
    if (busyAtFirstOpen) {
        usage.machineBusy = busyAtLastAcknowledgement - *busyAtFirstOpen;
    }
    return usage;
}

SimProcess::SimProcess(const std::vector<std::string>& options) {
    std::vector<std::string> argvStrings = {VELTOR_SIM_PATH};
    argvStrings.insert(argvStrings.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::array<int, 2> out{};
    if (::pipe2(out.data(), O_CLOEXEC) != 0) {
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The first line is the device path.
    char c = 0;
    while (m_pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
        m_devicePath += c;
    }
    ::close(out[0]);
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

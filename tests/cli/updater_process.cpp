#include "updater_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

extern char** environ;

namespace {

constexpr auto kHangLimit = std::chrono::seconds(60);

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {fds[0], fds[1]};
}

// A pipe with room for one page.
Pipe MakeNarrowPipe() {
    const Pipe pipe = MakePipe();
    ::fcntl(pipe.write, F_SETPIPE_SZ, 4096);
    return pipe;
}

// A pipe whose buffer is already full, so that every write to it waits or fails.
Pipe MakeFullPipe() {
    const Pipe pipe = MakeNarrowPipe();
    const int flags = ::fcntl(pipe.write, F_GETFL);
    ::fcntl(pipe.write, F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipe.write, filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe.write, F_SETFL, flags);
    return pipe;
}

// Appends what fd has; false at its end.
bool Drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    return count < 0 && errno == EINTR;
}

constexpr std::string_view kPauseScaleVariable = "VELTOR_PAUSE_SCALE=";

// This process's environment, with the pause factor that pauses asks for in place of any other.
std::vector<std::string> ChildEnvironment(Pauses pauses) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with(kPauseScaleVariable)) {
            entries.emplace_back(*entry);
        }
    }
    if (pauses == Pauses::Short) {
        entries.push_back(std::string(kPauseScaleVariable) + std::to_string(kShortPauseScale));
    }
    return entries;
}

// The pointers to the strings, ended by a null pointer, as exec wants them.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

UpdaterProcess::UpdaterProcess(const std::vector<std::string>& args, StreamSetup streams,
                               Pauses pauses)
    : m_streams(streams) {
    std::vector<std::string> argvStrings = {VELTOR_UPDATE_PATH};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv = NullTerminated(argvStrings);
    std::vector<std::string> environmentStrings = ChildEnvironment(pauses);
    std::vector<char*> environment = NullTerminated(environmentStrings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> childEnds;
    for (const auto& [mode, fd, readEnd] :
         {std::tuple{streams.out, STDOUT_FILENO, &m_out}, {streams.err, STDERR_FILENO, &m_err}}) {
        if (mode == StreamMode::Closed) {
            posix_spawn_file_actions_addclose(&actions, fd);
            continue;
        }
        const Pipe pipe = mode == StreamMode::Full     ? MakeFullPipe()
                          : mode == StreamMode::Narrow ? MakeNarrowPipe()
                                                       : MakePipe();
        posix_spawn_file_actions_adddup2(&actions, pipe.write, fd);
        childEnds.push_back(pipe.write);
        (mode == StreamMode::Full ? m_unread : *readEnd) = pipe.read;
    }
    // The child starts with the usual signal handling, whatever the test runner set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int result =
        posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : childEnds) {
        ::close(fd);
    }
    if (result != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + argvStrings.front());
    }
}

UpdaterProcess::~UpdaterProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    for (int* fd : {&m_out, &m_err, &m_unread}) {
        CloseRead(*fd);
    }
}

void UpdaterProcess::CloseRead(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void UpdaterProcess::Signal(int signal) const {
    ::kill(m_pid, signal);
}

ProcessResult UpdaterProcess::Wait() {
    ProcessResult result;
    const auto giveUpAt = std::chrono::steady_clock::now() + kHangLimit;
    bool killed = false;
    int status = 0;
    for (;;) {
        const bool outOpen = m_out >= 0;
        const bool errOpen = m_err >= 0;
        if (!outOpen && !errOpen && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            break;
        }
        pollfd fds[] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) {
            break;
        }
        if (!killed && std::chrono::steady_clock::now() > giveUpAt) {
            ::kill(m_pid, SIGKILL);
            killed = true;
            result.err += "\n[killed: still running after a minute]";
        }
        if (outOpen && fds[0].revents != 0 && !Drain(m_out, result.out)) {
            CloseRead(m_out);
        }
        if (errOpen && fds[1].revents != 0 && !Drain(m_err, result.err)) {
            CloseRead(m_err);
        }
        const std::size_t lineEnd = result.out.find('\n');
        if (m_streams.out == StreamMode::FirstLine && m_out >= 0 && lineEnd != std::string::npos) {
            result.out.resize(lineEnd + 1);
            CloseRead(m_out);
        }
    }
    m_pid = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult RunUpdater(const std::vector<std::string>& args, StreamSetup streams, Pauses pauses) {
    return UpdaterProcess(args, streams, pauses).Wait();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

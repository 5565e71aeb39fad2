/*
 * Starts the updater as a child and gathers what it writes until it ends. The constructor hands
 * arguments, stream wiring and environment to SpawnChild and keeps the process id and descriptors
 * it returns. Wait polls both pipes and, once both are closed, asks for the exit status. A value
 * of -1 marks a descriptor or process already released, so the destructor cleans up only what is
 * left.
 */
#include "updater_process.h"

#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto kHangLimit = std::chrono::seconds(60);

// Appends what fd has; false at its end.
bool Drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    // An interrupted read counts as still open, so the caller polls again; end of file and other
    // errors give false.
    return count < 0 && errno == EINTR;
}

constexpr std::string_view kPauseScaleVariable = "VELTOR_PAUSE_SCALE=";

// This process's environment, with the pause factor that pauses asks for in place of any other.
std::vector<std::string> ChildEnvironment(Pauses pauses) {
    std::vector<std::string> entries = InheritedEnvironment();
    // Done for Pauses::Real as well, so a factor set in the caller's shell does not reach the
    // child.
    std::erase_if(entries, [](const std::string& entry) {
        return std::string_view(entry).starts_with(kPauseScaleVariable);
    });
    if (pauses == Pauses::Short) {
        entries.push_back(std::string(kPauseScaleVariable) + std::to_string(kShortPauseScale));
    }
    return entries;
}

// The child's end of a stream as the test asked for it.
ChildStream Wiring(StreamMode mode) {
    switch (mode) {
    case StreamMode::Narrow:
        return ChildStream::NarrowPipe;
    case StreamMode::Closed:
        return ChildStream::Closed;
    case StreamMode::Full:
        return ChildStream::FullPipe;
    case StreamMode::Captured:
    case StreamMode::FirstLine:
        break;
    }
    // FirstLine needs no wiring of its own, since Wait closes the pipe after the first line.
    return ChildStream::Pipe;
}

} // namespace

UpdaterProcess::UpdaterProcess(const std::vector<std::string>& args, StreamSetup streams,
                               Pauses pauses)
    : m_streams(streams) {
    std::vector<std::string> argv = {VELTOR_UPDATE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const SpawnedChild child = SpawnChild(std::move(argv), Wiring(streams.out), Wiring(streams.err),
                                          ChildEnvironment(pauses));
    m_pid = child.pid;
    m_out = child.out;
    m_err = child.err;
    m_unread = child.unread;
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
        // The status is asked for only after both streams are closed, so output still in the pipes
        // is read first.
        if (!outOpen && !errOpen && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            break;
        }
        // poll skips negative descriptors, so a closed stream reports no events; with both closed
        // this is a pause of up to 100 ms between waitpid calls.
        pollfd fds[] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) {
            break;
        }
        if (!killed && std::chrono::steady_clock::now() > giveUpAt) {
            ::kill(m_pid, SIGKILL);
            // The loop goes on after the kill to collect the remaining output and reap the child;
            // the flag keeps the note from being added twice.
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
            // One read may bring several lines, so what follows the first break is dropped.
            result.out.resize(lineEnd + 1);
            CloseRead(m_out);
        }
    }
    m_pid = -1;
    // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult RunUpdater(const std::vector<std::string>& args, StreamSetup streams, Pauses pauses) {
    return UpdaterProcess(args, streams, pauses).Wait();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line break adds no empty entry, and empty text gives an empty list.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

/*
 * Runs a Qt program as a child and hands out its stdout by lines. The constructor starts it with a
 * pipe for stdout, ReadLine collects what arrives in m_pending and cuts lines from it, and the
 * destructor stops and reaps the child.
 */
#include "dialog_child.h"
#include "support/child_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

DialogChild::DialogChild(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The child's own entries come first: getenv takes the first of a name.
    std::vector<std::string> childEnvironment = environment;
    // This follows the caller's entries and precedes the inherited ones, so it overrides the
    // platform of this process but not one the caller passes.
    childEnvironment.emplace_back("QT_QPA_PLATFORM=offscreen");
    const std::vector<std::string> inherited = InheritedEnvironment();
    childEnvironment.insert(childEnvironment.end(), inherited.begin(), inherited.end());
    try {
        // Qt's warnings about the offscreen platform are of no interest here.
        const SpawnedChild child = SpawnChild(std::move(argv), ChildStream::Pipe, ChildStream::Null,
                                              std::move(childEnvironment));
        m_pid = child.pid;
        m_output = child.out;
    } catch (const std::runtime_error&) {
        // A failed start does not throw: m_output stays -1 too, and callers learn of it from
        // Started.
        m_pid = -1;
    }
}

DialogChild::~DialogChild() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // A signal can interrupt the wait, which is then repeated so that the child is still
        // reaped.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_output >= 0) {
        ::close(m_output);
    }
}

std::optional<std::string> DialogChild::ReadLine(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Stored text is searched before the clock is looked at. If one read brings "a\nb\nc", two
        // calls return "a" and "b" without reading again, and "c" stays for the line's remaining
        // part.
        if (const std::size_t end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{.fd = m_output, .events = POLLIN, .revents = 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        std::array<char, 512> chunk{};
        const ssize_t got = ::read(m_output, chunk.data(), chunk.size());
        if (got <= 0) {
            return std::nullopt;
        }
        m_pending.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

/*
 * Plays the far end of a serial line through one descriptor, m_controller, which the constructor
 * opens, Send and Receive use and Unplug closes. The value -1 marks it closed, so the destructor
 * can call Unplug again after a test already has.
 */
#include "pseudo_terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() {
    m_controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A constructor cannot use the ASSERT macros, so a failure is only recorded and the device
    // path stays empty.
    if (m_controller < 0 || ::grantpt(m_controller) != 0 || ::unlockpt(m_controller) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return;
    }
    // The device side keeps its default (cooked) settings: configuring it is the port's job.
    m_devicePath = ::ptsname(m_controller);
}

PseudoTerminal::~PseudoTerminal() {
    Unplug();
}

void PseudoTerminal::Send(const Bytes& bytes) {
    ASSERT_EQ(::write(m_controller, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
}

Bytes PseudoTerminal::Receive(std::size_t maxCount, std::chrono::milliseconds quiet) {
    Bytes received(maxCount);
    std::size_t count = 0;
    pollfd entry{.fd = m_controller, .events = POLLIN, .revents = 0};
    // The quiet time starts anew after each chunk, so it limits the gaps and not the whole call.
    while (count<maxCount&& ::poll(&entry, 1, static_cast<int>(quiet.count()))> 0) {
        const ssize_t result = ::read(m_controller, received.data() + count, maxCount - count);
        if (result <= 0) {
            break;
        }
        count += static_cast<std::size_t>(result);
    }
    received.resize(count);
    return received;
}

void PseudoTerminal::Unplug() {
    if (m_controller >= 0) {
        ::close(m_controller);
        m_controller = -1;
    }
}

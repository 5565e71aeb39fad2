/*
 * Builds both ends of a pseudo-terminal in local UniqueFds and moves them into the members only
 * once every system call has succeeded, so each failure throws before any member is set.
 */
#include "sim/pseudo_terminal.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <termios.h>

namespace {
[[noreturn]] void ThrowLastError(const char* what) {
    // Reads errno, so no other call may run between the failure and this throw.
    throw std::system_error(errno, std::generic_category(), what);
}

bool MakeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    tio.c_cflag |= CLOCAL | CREAD;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}
} // namespace

PseudoTerminal::PseudoTerminal(DeviceSide side) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    std::array<char, 128> name{};
    // grantpt and unlockpt have to succeed before the device side can be opened by its name.
    if (!master.IsOpen() || ::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0 ||
        ::ptsname_r(master.Get(), name.data(), name.size()) != 0) {
        ThrowLastError("opening a pseudo-terminal");
    }
    UniqueFd device;
    if (side == DeviceSide::HeldRaw) {
        device = UniqueFd(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        // Raw at once, so that nothing the unit sends is echoed back or translated.
        if (!device.IsOpen() || !MakeRaw(device.Get())) {
            ThrowLastError("putting the pseudo-terminal into raw mode");
        }
    }
    // Adds O_NONBLOCK to the flags already set; F_SETFL with that flag alone would drop the
    // others.
    const int flags = ::fcntl(master.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        ThrowLastError("making the pseudo-terminal non-blocking");
    }
    m_master = std::move(master);
    m_deviceHold = std::move(device);
    m_devicePath = name.data();
}

void PseudoTerminal::Close() {
    m_master.Reset();
    m_deviceHold.Reset();
}

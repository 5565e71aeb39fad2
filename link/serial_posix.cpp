// The termios backend. A handle is the file descriptor. The descriptor stays non-blocking; the
// blocking reads and writes with Win32 time-out semantics are built on poll() and the steady
// clock, so a read wakes the moment its bytes arrive. No wait relies on the terminal's own
// settings (VMIN, VTIME, canonical mode): another process may change them while the port is
// open, and every wait must still end at its deadline.
#include "link/link_error.h"
#include "link/serial_api.h"
#include "link/serial_backends.h"
#include "link/serial_timing.h"
#include "link/terminal_alias.h"
#include "link/termios_settings.h"
#include "link/uart_evidence.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/major.h>
#include <linux/serial.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {
// The reason for errno after a failed call on the port: the errors of a device that went away
// (hung up, unplugged, its driver gone) are one reason, a lost port; others are the OS's own.
std::error_code PortError(int error) {
    switch (error) {
    case EIO:
    case ENXIO:
    case ENODEV:
        return LinkError::PortLost;
    default:
        return {error, std::generic_category()};
    }
}

std::error_code LastPortError() {
    return PortError(errno);
}

enum class Readiness { Ready, TimedOut, Failed };

// Waits until fd is ready for events or deadline passes. A hang-up or line error without
// readiness sets error to the reason.
Readiness WaitReady(int fd, short events, SerialDeadline deadline, std::error_code& error) {
    for (;;) {
        if (deadline && SerialClock::now() >= *deadline) {
            return Readiness::TimedOut;
        }
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        const int ready = ::poll(&entry, 1, WaitMilliseconds(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = LastPortError();
            return Readiness::Failed;
        }
        if ((entry.revents & events) != 0) {
            return Readiness::Ready;
        }
        if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            error = (entry.revents & POLLNVAL) != 0 ? make_error_code(LinkError::PortNotOpen)
                                                    : make_error_code(LinkError::PortLost);
            return Readiness::Failed;
        }
    }
}

std::error_code SetModemLine(int fd, int line, bool on) {
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) {
        return {};
    }
    // Pseudo-terminals have no modem lines; refusing this is not a failure of the settings.
    if (errno == ENOTTY || errno == EINVAL) {
        return {};
    }
    return LastPortError();
}

// Asks the driver to pass received bytes on at once (ASYNC_LOW_LATENCY, which a USB serial
// adapter's driver turns into its shortest latency timer): this protocol waits for every 5-byte
// acknowledgement, so each millisecond held back slows every block. Anyone who has the port open
// may ask, without root. Returns the flags to restore when the port closes, or none when the
// flag was already set or the driver does not keep it; says which in note.
std::optional<int> RequestLowLatency(int fd, std::string& note) {
#ifdef __linux__
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        note = "low latency: the driver has no serial settings to ask for it";
        return std::nullopt;
    }
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
        note = "low latency: already set on this port";
        return std::nullopt;
    }
    const int before = serial.flags;
    serial.flags |= ASYNC_LOW_LATENCY;
    serial_struct after{};
    if (::ioctl(fd, TIOCSSERIAL, &serial) != 0 || ::ioctl(fd, TIOCGSERIAL, &after) != 0 ||
        (after.flags & ASYNC_LOW_LATENCY) == 0) {
        note = "low latency: the driver does not keep the setting";
        return std::nullopt;
    }
    note = "low latency: set for this session (received bytes are passed on at once); the "
           "earlier setting comes back when the port is closed";
    return before;
#else
    (void)fd;
    note.clear();
    return std::nullopt;
#endif
}

// Clears the low-latency flag again when flagsBefore did not have it; false when the port
// could not take it (one that went away has nothing left to restore).
bool RestoreLowLatency(int fd, int flagsBefore) {
#ifdef __linux__
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return false;
    }
    serial.flags = (serial.flags & ~ASYNC_LOW_LATENCY) | (flagsBefore & ASYNC_LOW_LATENCY);
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    (void)fd;
    (void)flagsBefore;
    return false;
#endif
}

// Whether another opener marked the terminal exclusive (TIOCEXCL). Without root that opener's
// mark already makes open() fail with EBUSY; root is let in and only learns of it by asking,
// which Linux allows. Where the mark cannot be read, false.
bool MarkedExclusive(int fd) {
#ifdef TIOCGEXCL
    int marked = 0;
    return ::ioctl(fd, TIOCGEXCL, &marked) == 0 && marked != 0;
#else
    (void)fd;
    return false;
#endif
}

// Whether fd is the master side of a pseudo-terminal. Opening the cloning device (/dev/ptmx)
// by name makes a new terminal at every open, so no unit can ever be on the other side.
bool IsPseudoTerminalMaster(int fd) {
#ifdef TIOCGPTN
    unsigned int number = 0;
    return ::ioctl(fd, TIOCGPTN, &number) == 0;
#else
    (void)fd;
    return false;
#endif
}

// Whether the terminal fd has a UART behind it that puts every byte on a wire at the baud rate,
// so that no answer can come before its request has crossed; reason says what decided it. A
// pseudo-terminal never has; the device number alone says nothing about the others (cdc-acm,
// rfcomm, /dev/tty), so the device tree is asked. Elsewhere than on Linux, false.
bool IsSerialDevice(int fd, std::string& reason) {
#ifdef __linux__
    struct stat device {};
    if (::fstat(fd, &device) != 0) {
        reason = "the terminal's device number cannot be read";
        return false;
    }
    const unsigned int number = major(device.st_rdev);
    if (number >= UNIX98_PTY_SLAVE_MAJOR &&
        number < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) {
        reason = "a pseudo-terminal";
        return false;
    }
    const UartEvidence evidence = FindUartBehindTerminal(number, minor(device.st_rdev));
    reason = evidence.reason;
    return evidence.uart;
#else
    (void)fd;
    reason = "no way to tell what is behind the terminal";
    return false;
#endif
}

// The trace's remark on how the answers' arrival times are judged on this line.
std::string LineNote(bool physicalLine, const std::string& reason) {
    return "line: " + reason +
           (physicalLine ? ": answer bytes that come before the request can have crossed the "
                           "wire are taken for leftovers of an earlier exchange"
                         : ": answers are taken whenever they come");
}

class PosixSerial final : public SerialApi {
  public:
    PortHandle OpenPort(const std::string& path, std::error_code& error,
                        const SerialNoteSink& notes) override {
        // /dev/tty or /dev/console is opened as the terminal behind it, so that the lock below
        // and the test for a wire are that terminal's.
        const std::string device = TerminalBehind(path);
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = LastError();
            return kInvalidPortHandle;
        }
        if (!::isatty(fd)) {
            return Refuse(fd, std::make_error_code(std::errc::inappropriate_io_control_operation),
                          error);
        }
        if (IsPseudoTerminalMaster(fd)) {
            return Refuse(fd, LinkError::CloningDevice, error);
        }
        // TIOCEXCL alone does not keep out root, so the lock is what makes the port exclusive.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const std::error_code reason =
                errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy)
                                     : LastError();
            return Refuse(fd, reason, error);
        }
        // Another program's exclusive mark means the port is in use, for root as for anyone; it
        // is that program's to clear, so the refusal leaves it in place.
        if (MarkedExclusive(fd)) {
            return Refuse(fd, std::make_error_code(std::errc::device_or_resource_busy), error);
        }
        const bool markedHere = ::ioctl(fd, TIOCEXCL) == 0;
        std::string lineReason;
        const bool physicalLine = IsSerialDevice(fd, lineReason);
        if (notes) {
            notes(LineNote(physicalLine, lineReason));
        }
        const std::scoped_lock lock(m_mutex);
        m_ports[fd] = OpenPortState{.timeouts = SerialTimeouts{},
                                    .markedExclusive = markedHere,
                                    .physicalLine = physicalLine,
                                    .notes = notes,
                                    .lowLatencyAsked = false,
                                    .serialFlagsBefore = std::nullopt};
        return fd;
    }

    std::error_code PurgePort(PortHandle port) override {
        return Result(::tcflush(static_cast<int>(port), TCIOFLUSH));
    }

    std::error_code PurgeInput(PortHandle port, std::size_t& discarded) override {
        const int fd = static_cast<int>(port);
        int waiting = 0;
        discarded = ::ioctl(fd, FIONREAD, &waiting) == 0 ? static_cast<std::size_t>(waiting) : 0;
        return Result(::tcflush(fd, TCIFLUSH));
    }

    bool HasPhysicalLine(PortHandle port) override {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_ports.find(port);
        return found != m_ports.end() && found->second.physicalLine;
    }

    std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) override {
        const int fd = static_cast<int>(port);
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) {
            return LastPortError();
        }
        settings = FromTermios(tio);
        int lines = 0;
        const bool haveLines = ::ioctl(fd, TIOCMGET, &lines) == 0;
        settings.dtr = haveLines && (lines & TIOCM_DTR) != 0;
        settings.rts = haveLines && (lines & TIOCM_RTS) != 0;
        return {};
    }

    std::error_code SetLineSettings(PortHandle port, const SerialLineSettings& settings) override {
        const int fd = static_cast<int>(port);
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0) {
            return LastPortError();
        }
        // A read returns what is there at once; ReadPort does the waiting.
        if (const std::error_code refused = ApplyToTermios(settings, tio)) {
            return refused;
        }
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            return LastPortError();
        }
        // Hardware flow control drives RTS itself.
        if (const std::error_code error = SetModemLine(fd, TIOCM_DTR, settings.dtr)) {
            return error;
        }
        if (settings.flowControl != SerialFlowControl::RtsCts) {
            if (const std::error_code error = SetModemLine(fd, TIOCM_RTS, settings.rts)) {
                return error;
            }
        }
        LowerLatency(port);
        return {};
    }

    std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_ports.find(port);
        if (found == m_ports.end()) {
            return LinkError::PortNotOpen;
        }
        timeouts = found->second.timeouts;
        return {};
    }

    std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_ports.find(port);
        if (found == m_ports.end()) {
            return LinkError::PortNotOpen;
        }
        found->second.timeouts = timeouts;
        return {};
    }

    std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                          std::error_code& error) override {
        SerialTimeouts timeouts;
        error = GetTimeouts(port, timeouts);
        if (error) {
            return 0;
        }
        const int fd = static_cast<int>(port);
        const SerialDeadline deadline =
            TotalDeadline(SerialClock::now(), count, timeouts.writePerByte, timeouts.writeConstant);
        std::size_t written = 0;
        while (written < count) {
            const ssize_t result = ::write(fd, data + written, count - written);
            if (result > 0) {
                written += static_cast<std::size_t>(result);
            } else if (result < 0 && errno == EINTR) {
                continue;
            } else if (result < 0 && errno == EAGAIN) {
                if (WaitReady(fd, POLLOUT, deadline, error) != Readiness::Ready) {
                    break;
                }
            } else {
                error = result < 0 ? LastPortError() : std::make_error_code(std::errc::io_error);
                break;
            }
        }
        return written;
    }

    // Ends as ReadWithTimeouts says, or when the line fails or hangs up; returns the bytes
    // received until then.
    std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                         std::error_code& error) override {
        error.clear();
        SerialTimeouts timeouts;
        error = GetTimeouts(port, timeouts);
        if (error) {
            return 0;
        }
        const int fd = static_cast<int>(port);
        return ReadWithTimeouts(
            timeouts, buffer, count,
            [fd, &error](std::uint8_t* into, std::size_t room,
                         SerialDeadline deadline) -> std::size_t {
                for (;;) {
                    if (WaitReady(fd, POLLIN, deadline, error) != Readiness::Ready) {
                        return 0;
                    }
                    const ssize_t result = ::read(fd, into, room);
                    if (result > 0) {
                        return static_cast<std::size_t>(result);
                    }
                    if (result == 0) {
                        error = LinkError::PortLost; // end of file: the line hung up
                        return 0;
                    }
                    if (errno != EINTR && errno != EAGAIN) {
                        error = LastPortError();
                        return 0;
                    }
                }
            });
    }

    void ClosePort(PortHandle port) override {
        bool markedHere = false;
        std::optional<int> serialFlagsBefore;
        SerialNoteSink notes;
        {
            const std::scoped_lock lock(m_mutex);
            const auto found = m_ports.find(port);
            if (found != m_ports.end()) {
                markedHere = found->second.markedExclusive;
                serialFlagsBefore = found->second.serialFlagsBefore;
                notes = found->second.notes;
                m_ports.erase(found);
            }
        }
        const int fd = static_cast<int>(port);
        if (serialFlagsBefore) {
            const bool restored = RestoreLowLatency(fd, *serialFlagsBefore);
            if (notes) {
                notes(restored ? "low latency: the port's earlier setting restored"
                               : "low latency: the port is gone, nothing left to restore");
            }
        }
        // A pseudo-terminal keeps its exclusive mark past the last close while its other side
        // stays open, which would lock every later opener out. Only the mark set at this open
        // is cleared: any other belongs to someone else.
        if (markedHere) {
            ::ioctl(fd, TIOCNXCL);
        }
        ::close(fd); // releases the lock as well
    }

  private:
    // Asks for low latency once per open port, keeping what to restore on close.
    void LowerLatency(PortHandle port) {
        SerialNoteSink notes;
        {
            const std::scoped_lock lock(m_mutex);
            const auto found = m_ports.find(port);
            if (found == m_ports.end() || found->second.lowLatencyAsked) {
                return;
            }
            found->second.lowLatencyAsked = true;
            notes = found->second.notes;
        }
        std::string note;
        const std::optional<int> flagsBefore = RequestLowLatency(static_cast<int>(port), note);
        {
            const std::scoped_lock lock(m_mutex);
            const auto found = m_ports.find(port);
            if (found != m_ports.end()) {
                found->second.serialFlagsBefore = flagsBefore;
            }
        }
        if (notes && !note.empty()) {
            notes(note);
        }
    }

    static std::error_code LastError() { return {errno, std::generic_category()}; }
    static std::error_code Result(int callResult) {
        return callResult == 0 ? std::error_code() : LastPortError();
    }

    static PortHandle Refuse(int fd, std::error_code reason, std::error_code& error) {
        ::close(fd);
        error = reason;
        return kInvalidPortHandle;
    }

    std::mutex m_mutex;
    struct OpenPortState {
        SerialTimeouts timeouts;
        bool markedExclusive = false; // TIOCEXCL was set by this open, to be cleared on close
        bool physicalLine = false;    // a UART behind the terminal, see IsSerialDevice
        SerialNoteSink notes;
        bool lowLatencyAsked = false;
        std::optional<int> serialFlagsBefore; // to restore on close: low latency was set here
    };

    std::map<PortHandle, OpenPortState> m_ports;
};
} // namespace

SerialApi& LocalSerial() {
    static PosixSerial serial;
    return serial;
}

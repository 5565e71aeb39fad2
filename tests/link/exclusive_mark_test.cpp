// The exclusive mark (TIOCEXCL) of a terminal on Linux, through the POSIX serial backend: another
// program's mark makes the port busy even to root and survives the refusal, and the backend
// clears only the mark it set itself. These tests run as root in CI, the case that matters: for
// anyone else open() itself already refuses a marked terminal.
#include "link/serial_api.h"
#include "sim/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Another program's descriptor on the terminal.
class OtherOpener {
  public:
    explicit OtherOpener(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        EXPECT_GE(m_fd, 0) << path << ": " << std::strerror(errno);
    }
    ~OtherOpener() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OtherOpener(const OtherOpener&) = delete;
    OtherOpener& operator=(const OtherOpener&) = delete;

    int Fd() const { return m_fd; }

  private:
    int m_fd = -1;
};

bool IsMarkedExclusive(int fd) {
    int marked = 0;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &marked), 0) << std::strerror(errno);
    return marked != 0;
}

TEST(ExclusiveMark, AnotherProgramsMarkMakesThePortBusyAndStaysSet) {
    PseudoTerminal unit{PseudoTerminal::DeviceSide::Untouched};
    OtherOpener other(unit.DevicePath());
    ASSERT_EQ(::ioctl(other.Fd(), TIOCEXCL), 0);

    std::error_code error;
    const PortHandle port = PlatformSerial().OpenPort(unit.DevicePath(), error, {});
    EXPECT_EQ(port, kInvalidPortHandle);
    EXPECT_EQ(error, std::errc::device_or_resource_busy) << error.message();
    if (port != kInvalidPortHandle) {
        PlatformSerial().ClosePort(port); // as the updater would when done with it
    }
    EXPECT_TRUE(IsMarkedExclusive(other.Fd())) << "the other program's mark was cleared";

    // Once the other program lifts its mark, the port opens.
    ASSERT_EQ(::ioctl(other.Fd(), TIOCNXCL), 0);
    const PortHandle later = PlatformSerial().OpenPort(unit.DevicePath(), error, {});
    ASSERT_NE(later, kInvalidPortHandle) << error.message();
    PlatformSerial().ClosePort(later);
}

TEST(ExclusiveMark, TheBackendsOwnMarkLastsWhileOpenAndGoesWithTheClose) {
    PseudoTerminal unit{PseudoTerminal::DeviceSide::Untouched};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::error_code error;
        const PortHandle port = PlatformSerial().OpenPort(unit.DevicePath(), error, {});
        ASSERT_NE(port, kInvalidPortHandle) << error.message();
        EXPECT_TRUE(IsMarkedExclusive(static_cast<int>(port)));
        PlatformSerial().ClosePort(port);

        // Without root a leftover mark would already fail this open.
        OtherOpener after(unit.DevicePath());
        EXPECT_FALSE(IsMarkedExclusive(after.Fd()));
    }
}

} // namespace

// The Linux port listing, read from a made-up device tree: sysfs entries for every kind of tty
// and udev's stable names, with pseudo-terminals standing in for the adapters so that the open
// probe passes.
#include "link/port_list_posix.h"

#include "sim/pseudo_terminal.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class PortListTest : public testing::Test {
  protected:
    // A tty in sys/class/tty whose device is the folder NAME in deviceFolder.
    void AddTty(const std::string& name, const fs::path& deviceFolder) {
        fs::create_directories(deviceFolder / name);
        fs::create_directories(root / "sys/class/tty" / name);
        fs::create_directory_symlink(deviceFolder / name, root / "sys/class/tty" / name / "device");
    }
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << '\n';
    }
    void AddUsbDevice(const fs::path& folder, const std::string& vendor,
                      const std::string& product) {
        Write(folder / "idVendor", vendor);
        Write(folder / "idProduct", product);
    }
    // dev/NAME leads to a pseudo-terminal, which opens like a serial port.
    void Plug(const std::string& name, const PseudoTerminal& terminal) {
        fs::create_symlink(terminal.DevicePath(), root / "dev" / name);
    }

    ScratchDir scratch;
    fs::path root = scratch.Path();
    PseudoTerminal adapterA{PseudoTerminal::DeviceSide::Untouched};
    PseudoTerminal adapterB{PseudoTerminal::DeviceSide::Untouched};
    PseudoTerminal uart{PseudoTerminal::DeviceSide::Untouched};
};

TEST_F(PortListTest, ListsOpenableDevicesWithTheirUsbIdentityAndStableName) {
    fs::create_directories(root / "dev/serial/by-id");
    const fs::path usbA = root / "sys/devices/pci0000:00/usb1/1-1";
    AddUsbDevice(usbA, "0403", "6001");
    Write(usbA / "serial", "A10K1234");
    Write(usbA / "manufacturer", "FTDI");
    Write(usbA / "product", "FT232R USB UART");
    AddTty("ttyUSB10", usbA / "1-1:1.0");
    Plug("ttyUSB10", adapterA);
    fs::create_symlink("../../ttyUSB10", root / "dev/serial/by-id/usb-FTDI_FT232R_A10K1234-port0");

    // An adapter that tells only its ids, and has no stable name.
    const fs::path usbB = root / "sys/devices/pci0000:00/usb1/1-2";
    AddUsbDevice(usbB, "1a86", "7523");
    AddTty("ttyUSB2", usbB / "1-2:1.0");
    Plug("ttyUSB2", adapterB);

    // A built-in UART: listed, without USB identity.
    AddTty("ttyS1", root / "sys/devices/platform/serial8250");
    Write(root / "sys/class/tty/ttyS1/type", "4");
    Plug("ttyS1", uart);

    // Left out: a console without device, a UART slot without hardware, a tty whose device
    // file is gone.
    fs::create_directories(root / "sys/class/tty/tty0");
    AddTty("ttyS0", root / "sys/devices/platform/serial8250");
    Write(root / "sys/class/tty/ttyS0/type", "0");
    AddTty("ttyUSB3", usbB / "1-2:1.1");

    const std::vector<SerialPortEntry> ports = ListSerialPortsUnder(root);

    ASSERT_EQ(ports.size(), 3u);
    const std::string dev = (root / "dev").string();
    EXPECT_EQ(ports[0].name, dev + "/ttyS1");
    EXPECT_FALSE(ports[0].usb);
    EXPECT_EQ(ports[0].description, "");
    EXPECT_EQ(ports[0].stableName, "");

    EXPECT_EQ(ports[1].name, dev + "/ttyUSB2");
    ASSERT_TRUE(ports[1].usb);
    EXPECT_EQ(ports[1].usb->vendorId, "1a86");
    EXPECT_EQ(ports[1].usb->productId, "7523");
    EXPECT_EQ(ports[1].usb->serialNumber, "");
    EXPECT_EQ(ports[1].description, "");
    EXPECT_EQ(ports[1].stableName, "");

    EXPECT_EQ(ports[2].name, dev + "/ttyUSB10");
    ASSERT_TRUE(ports[2].usb);
    EXPECT_EQ(ports[2].usb->vendorId, "0403");
    EXPECT_EQ(ports[2].usb->productId, "6001");
    EXPECT_EQ(ports[2].usb->serialNumber, "A10K1234");
    EXPECT_EQ(ports[2].usb->manufacturer, "FTDI");
    EXPECT_EQ(ports[2].usb->product, "FT232R USB UART");
    EXPECT_EQ(ports[2].description, "FTDI FT232R USB UART");
    EXPECT_EQ(ports[2].stableName, dev + "/serial/by-id/usb-FTDI_FT232R_A10K1234-port0");
}

TEST_F(PortListTest, AnEmptyTreeHasNoPorts) {
    EXPECT_TRUE(ListSerialPortsUnder(root).empty());
    const PortSurvey survey = SurveySerialPortsUnder(root);
    EXPECT_TRUE(survey.openable.empty());
    EXPECT_TRUE(survey.refused.empty());
}

// What an unprivileged user's survey gives, run in a child that drops root's rights first (as
// root could open any device): the port whose device only its owner may open is refused for
// lack of permission; a tty whose device file is gone is no port at all.
TEST_F(PortListTest, SurveyTellsThePortsAUserMayNotOpen) {
    fs::create_directories(root / "dev");
    AddTty("ttyUSB0", root / "sys/devices/usb1/1-1:1.0");
    Plug("ttyUSB0", adapterA);
    AddTty("ttyUSB1", root / "sys/devices/usb1/1-2:1.0");
    Plug("ttyUSB1", adapterB);
    AddTty("ttyUSB2", root / "sys/devices/usb1/1-3:1.0");
    fs::permissions(adapterB.DevicePath(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(adapterA.DevicePath(), fs::perms::all);
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::others_read);
    const uid_t owner = ::getuid();

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // nobody: neither the devices' owner nor in their group.
        if (owner == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        if (owner != 0) {
            fs::permissions(adapterB.DevicePath(), fs::perms::none);
        }
        const PortSurvey survey = SurveySerialPortsUnder(root);
        std::string text;
        for (const SerialPortEntry& port : survey.openable) {
            text += "open " + fs::path(port.name).filename().string() + "\n";
        }
        for (const RefusedPort& port : survey.refused) {
            text += "refused " + fs::path(port.name).filename().string() + " " +
                    std::to_string(port.reason.value()) + "\n";
        }
        const bool written =
            ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(report[1]);
    std::string text;
    std::array<char, 256> buffer{};
    for (ssize_t count; (count = ::read(report[0], buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "root's rights cannot be dropped here";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, "open ttyUSB0\nrefused ttyUSB1 " + std::to_string(EACCES) + "\n");
}

} // namespace

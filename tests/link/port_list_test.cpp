// The Linux port listing, read from a made-up device tree: sysfs entries for every kind of tty
// and udev's stable names, with pseudo-terminals standing in for the adapters so that the open
// probe passes.
#include "link/port_list_posix.h"

#include "sim/pseudo_terminal.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>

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
}

} // namespace

// Which terminals count as a UART on a wire, from a device tree laid out as Linux lays it out:
// /sys/dev/char/MAJOR:MINOR links to the terminal, whose "device" is the hardware behind it.
#include "link/uart_evidence.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

struct DeviceTree : testing::Test {
    ScratchDir sys;

    // A terminal whose device sits on bus and is bound to driver; type is the serial core's
    // "type" attribute, none when empty.
    void AddTerminal(const std::string& number, const std::string& name, const std::string& bus,
                     const std::string& driver, const std::string& type) {
        const fs::path hardware = sys.Path() / "devices" / ("hw-" + name);
        const fs::path terminal = hardware / "tty" / name;
        fs::create_directories(terminal);
        fs::create_directories(sys.Path() / "bus" / bus / "drivers" / driver);
        fs::create_symlink(sys.Path() / "bus" / bus, hardware / "subsystem");
        fs::create_symlink(sys.Path() / "bus" / bus / "drivers" / driver, hardware / "driver");
        fs::create_symlink(hardware, terminal / "device");
        if (!type.empty()) {
            std::ofstream(terminal / "type") << type << "\n";
        }
        fs::create_directories(sys.Path() / "dev" / "char");
        fs::create_symlink(terminal, sys.Path() / "dev" / "char" / number);
    }
};

TEST_F(DeviceTree, OnlyUartsAndUsbSerialBridgesHaveAWire) {
    AddTerminal("4:64", "ttyS0", "pnp", "serial", "4");
    AddTerminal("4:65", "ttyS1", "platform", "serial8250", "0");
    AddTerminal("188:0", "ttyUSB0", "usb-serial", "ftdi_sio", "");
    AddTerminal("166:0", "ttyACM0", "usb", "cdc_acm", "");
    AddTerminal("216:0", "rfcomm0", "bluetooth", "rfcomm", "");
    struct Case {
        unsigned int major;
        unsigned int minor;
        bool uart;
        const char* reason;
    };
    const Case cases[] = {
        {4, 64, true, "ttyS0 is a UART of type 4 (driver serial)"},
        {4, 65, false, "ttyS1 has no UART behind it (driver serial8250)"},
        {188, 0, true, "ttyUSB0 is a USB serial bridge (driver ftdi_sio)"},
        {166, 0, false, "ttyACM0 has no UART behind it (driver cdc_acm)"},
        {216, 0, false, "rfcomm0 has no UART behind it (driver rfcomm)"},
        {5, 0, false, "the device tree does not show this terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const UartEvidence evidence = FindUartBehindTerminal(c.major, c.minor, sys.Path());
        EXPECT_EQ(evidence.uart, c.uart);
        EXPECT_EQ(evidence.reason, c.reason);
    }
}

} // namespace

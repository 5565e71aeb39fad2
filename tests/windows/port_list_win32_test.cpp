// The Windows port listing and the device paths formed from the names it gives.
#include "link/comport.h"
#include "link/port_list.h"
#include "tests/windows/phantom_port_device.h"
#include "tests/windows/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Returns a pointer into the caller's vector, or nullptr when no entry has exactly this name. It
// is valid only while that vector lives unchanged, so keep the list in a variable before holding
// on to the result.
const SerialPortEntry* Find(const std::vector<SerialPortEntry>& ports, const std::string& name) {
    const auto found = std::find_if(ports.begin(), ports.end(), [&](const SerialPortEntry& entry) {
        return entry.name == name;
    });
    return found == ports.end() ? nullptr : &*found;
}

// Can be given a temporary list, since the pointer is compared and dropped before the list is
// destroyed.
bool Lists(const std::vector<SerialPortEntry>& ports, const std::string& name) {
    return Find(ports, name) != nullptr;
}

TEST(WindowsPortNames, DevicePathForPort) {
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"COM3", R"(\\.\COM3)"},
        {"COM12", R"(\\.\COM12)"},
        {R"(\\.\COM7)", R"(\\.\COM7)"},                           // already a device path
        {"rfc2217://127.0.0.1:2217", "rfc2217://127.0.0.1:2217"}, // remote ports stay as named
        {"socket://[::1]:4001", "socket://[::1]:4001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.name), c.path) << c.name;
    }
}

TEST(WindowsPortList, ListsTheUnitsPortAmongComPortsInRisingOrder) {
    const auto unitPort = ValueFromEnvironment(kNormalUnitPortVariable);
    if (!unitPort) {
        GTEST_SKIP() << kNormalUnitPortVariable << " is not set: no virtual unit to list";
    }
    const std::vector<SerialPortEntry> ports = ListSerialPorts();
    EXPECT_TRUE(Lists(ports, *unitPort));

    // Starting at 0 with a strict comparison also rules out COM0 and duplicates. Numbers are
    // compared, not text: COM10 after COM9 passes, although it sorts first as a string, and a
    // second COM9 fails.
    int previousNumber = 0;
    for (const SerialPortEntry& entry : ports) {
        // Ends the test before substr and stoi work on a name of another form, where stoi could
        // throw.
        ASSERT_TRUE(entry.name.starts_with("COM")) << entry.name;
        const int number = std::stoi(entry.name.substr(3));
        EXPECT_GT(number, previousNumber) << entry.name;
        previousNumber = number;
    }
}

// Windows numbers ports up to COM256, and adapters plugged in over the years get high numbers:
// the listing is not bound to the first 98.
TEST(WindowsPortList, ListsAPortNumberedAbove98) {
    const auto highPort = ValueFromEnvironment(kHighNumberPortVariable);
    if (!highPort) {
        GTEST_SKIP() << kHighNumberPortVariable << " is not set: no port numbered above 98";
    }
    EXPECT_TRUE(Lists(ListSerialPorts(), *highPort));
}

// A port the system describes (the unit's port, registered as an FTDI adapter's) comes with its
// adapter's details; a port it does not describe (the short-answer unit's) is still found by
// its name.
TEST(WindowsPortList, DescribesAPortFromItsDeviceAndStillFindsUndescribedOnes) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "would add a device to this system: run under Wine only";
    }
    const auto unitPort = ValueFromEnvironment(kNormalUnitPortVariable);
    const auto otherPort = ValueFromEnvironment(kShortAnswerUnitPortVariable);
    // Both ports are needed, as the test compares a described port with an undescribed one in the
    // same listing.
    if (!unitPort || !otherPort) {
        GTEST_SKIP() << kNormalUnitPortVariable << " and " << kShortAnswerUnitPortVariable
                     << " are not both set: no virtual units to describe";
    }
    // Must stay in scope until the last check, because its destructor removes the device again.
    // The port name is widened character by character, which is right for plain ASCII names such
    // as COM7.
    const PhantomPortDevice device({.instanceId = LR"(USB\VID_0403&PID_6001\A50285BI)",
                                    .hardwareId = LR"(USB\VID_0403&PID_6001&REV_0600)",
                                    .manufacturer = L"FTDI",
                                    .description = L"USB Serial Port",
                                    .portName = std::wstring(unitPort->begin(), unitPort->end())});
    // A registration that failed partway ends the test here with the name of the failed step,
    // rather than as a puzzling mismatch in the listing below.
    ASSERT_EQ(device.Failure(), "");

    // Kept in a variable because described points into it.
    const std::vector<SerialPortEntry> ports = ListSerialPorts();
    const SerialPortEntry* described = Find(ports, *unitPort);
    ASSERT_NE(described, nullptr);
    // Manufacturer and description joined by a space.
    EXPECT_EQ(described->description, "FTDI USB Serial Port");
    ASSERT_TRUE(described->usb.has_value());
    // The expected IDs are the digits after VID_ and PID_ in the strings registered above, and the
    // serial number is the last part of the instance ID.
    EXPECT_EQ(described->usb->vendorId, "0403");
    EXPECT_EQ(described->usb->productId, "6001");
    EXPECT_EQ(described->usb->serialNumber, "A50285BI");
    EXPECT_EQ(described->usb->manufacturer, "FTDI");
    EXPECT_EQ(described->usb->product, "USB Serial Port");
    EXPECT_TRUE(Lists(ports, *otherPort));
    // The port can be found both through its device and by its name, so this checks that the two
    // are merged into one entry.
    EXPECT_EQ(std::count_if(ports.begin(), ports.end(),
                            [&](const SerialPortEntry& entry) { return entry.name == *unitPort; }),
              1);
}

TEST(WindowsPortList, LeavesOutAPortThatIsHeld) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "port busy case skipped: Wine does not enforce exclusive COM access";
    }
    const auto unitPort = ValueFromEnvironment(kNormalUnitPortVariable);
    if (!unitPort) {
        GTEST_SKIP() << kNormalUnitPortVariable << " is not set: no virtual unit to hold";
    }
    CComPort holder;
    std::error_code reason;
    // Has to succeed before the listing is checked: if the port were not held, its absence from
    // the list would prove nothing about held ports.
    ASSERT_EQ(holder.Open(DevicePathForPort(*unitPort), reason), 0) << reason.message();
    // The listing has to run between Open and ClosePort, while the holder still has the port.
    EXPECT_FALSE(Lists(ListSerialPorts(), *unitPort));
    holder.ClosePort();
}

} // namespace

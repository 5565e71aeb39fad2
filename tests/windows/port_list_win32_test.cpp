// The Windows port listing and the device paths formed from the names it gives.
#include "link/comport.h"
#include "link/port_list.h"
#include "tests/windows/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool Lists(const std::vector<SerialPortEntry>& ports, const std::string& name) {
    return std::any_of(ports.begin(), ports.end(),
                       [&](const SerialPortEntry& entry) { return entry.name == name; });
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
    const auto unitPort = ValueFromEnvironment(NORMAL_UNIT_PORT_VARIABLE);
    if (!unitPort) {
        GTEST_SKIP() << NORMAL_UNIT_PORT_VARIABLE << " is not set: no virtual unit to list";
    }
    const std::vector<SerialPortEntry> ports = ListSerialPorts();
    EXPECT_TRUE(Lists(ports, *unitPort));

    int previousNumber = 0;
    for (const SerialPortEntry& entry : ports) {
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

TEST(WindowsPortList, LeavesOutAPortThatIsHeld) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "port busy case skipped: Wine does not enforce exclusive COM access";
    }
    const auto unitPort = ValueFromEnvironment(NORMAL_UNIT_PORT_VARIABLE);
    if (!unitPort) {
        GTEST_SKIP() << NORMAL_UNIT_PORT_VARIABLE << " is not set: no virtual unit to hold";
    }
    CComPort holder;
    holder.m_strPortPath = DevicePathForPort(*unitPort);
    std::error_code reason;
    ASSERT_EQ(holder.Open(reason), 0) << reason.message();
    EXPECT_FALSE(Lists(ListSerialPorts(), *unitPort));
    holder.ClosePort();
}

} // namespace

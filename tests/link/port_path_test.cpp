/*
 * Runs a table of names through DevicePathForPort: one without a slash gets /dev/ in front, while
 * one with a slash, such as ./port, comes back unchanged.
 */
#include "link/port_list.h"

#include <gtest/gtest.h>

namespace {
TEST(PortPath, BareNamesLiveInDevAndPathsAreKept) {
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"ttyUSB0", "/dev/ttyUSB0"},  {"ttyACM10", "/dev/ttyACM10"}, {"/dev/ttyS1", "/dev/ttyS1"},
        {"/dev/pts/7", "/dev/pts/7"}, {"./port", "./port"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.name), c.path) << c.name;
    }
}
} // namespace

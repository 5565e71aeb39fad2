#include "link/remote_port_address.h"

#include <gtest/gtest.h>

namespace {

TEST(RemotePortAddress, SplitsKindHostAndPort) {
    struct Case {
        const char* name;
        RemotePortKind kind;
        const char* host;
        const char* service;
    };
    const Case cases[] = {
        {"rfc2217://127.0.0.1:2217", RemotePortKind::Rfc2217, "127.0.0.1", "2217"},
        {"socket://[::1]:4001", RemotePortKind::RawSocket, "::1", "4001"},
        {"rfc2217://[fe80::1%eth0]:7000", RemotePortKind::Rfc2217, "fe80::1%eth0", "7000"},
        {"socket://serial-server.lab:65535", RemotePortKind::RawSocket, "serial-server.lab",
         "65535"},
        {"RFC2217://bench7:1", RemotePortKind::Rfc2217, "bench7", "1"},
    };
    for (const Case& c : cases) {
        const auto address = ParseRemotePortAddress(c.name);
        ASSERT_TRUE(address) << c.name;
        EXPECT_EQ(address->kind, c.kind) << c.name;
        EXPECT_EQ(address->host, c.host) << c.name;
        EXPECT_EQ(address->service, c.service) << c.name;
        EXPECT_TRUE(IsRemotePortName(c.name)) << c.name;
    }
}

TEST(RemotePortAddress, RefusesNamesWithoutHostOrValidPort) {
    for (const char* name :
         {"rfc2217://127.0.0.1", "socket://127.0.0.1:", "socket://host:0", "socket://host:65536",
          "socket://host:12a", "rfc2217://:2217", "socket://::1:4001", "socket://[::1:4001",
          "rfc2217://[]:2217", "socket://user@host:1", "socket://host:1/path"}) {
        EXPECT_FALSE(ParseRemotePortAddress(name)) << name;
        // Still a remote name: its backend reports it as a malformed address.
        EXPECT_TRUE(IsRemotePortName(name)) << name;
    }
}

TEST(RemotePortAddress, LocalPortNamesAreNotRemote) {
    for (const char* name :
         {"/dev/ttyUSB0", "ttyS1", "COM3", R"(\\.\COM12)", "telnet://host:23", "./socket://x:1"}) {
        EXPECT_FALSE(IsRemotePortName(name)) << name;
    }
}

} // namespace

/*
 * Checks how a remote port name is told from a local one and split into kind, host, port and TLS
 * flag. The tests walk tables of names and feed them to the parser and to the functions that look
 * only at the scheme. Those are two separate questions: a name with a known scheme but a broken
 * address does not parse, yet still counts as remote.
 */
#include "link/remote_port_address.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(RemotePortAddress, SplitsKindHostAndPort) {
    struct Case {
        const char* name;
        RemotePortKind kind;
        const char* host;
        const char* service;
    };
    // Brackets only delimit an IPv6 host and are stripped: "[::1]:4001" gives host "::1" and
    // service "4001". A zone such as "%eth0" stays in the host, the scheme matches in either case,
    // and 1 and 65535 are the outermost ports accepted.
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

TEST(RemotePortAddress, RefusesMalformedNames) {
    for (const std::string_view name :
         {"rfc2217://127.0.0.1"sv, "socket://127.0.0.1:"sv, "socket://host:0"sv,
          "socket://host:65536"sv, "socket://host:12a"sv, "rfc2217://:2217"sv,
          "socket://::1:4001"sv, "socket://[::1:4001"sv, "rfc2217://[]:2217"sv,
          "socket://user@host:1"sv, "socket://host:1/path"sv,
          // Brackets inside the brackets of an IPv6 address.
          "socket://[a[b]:80"sv, "rfc2217://[[::1]]:2217"sv, "socket://[::1]]:80"sv,
          "socket://[[::1]:80"sv,
          // Brackets around what is no IPv6 address.
          "socket://[127.0.0.1]:80"sv, "rfc2217://[bench7]:2217"sv,
          // A control character in the host; a NUL would end it early in the name lookup.
          "socket://127.0.0.1\0evil:80"sv, "rfc2217://\0:2217"sv, "socket://[::1\0]:80"sv,
          "socket://bench\t7:1"sv, "socket://bench7\n:1"sv, "rfc2217://host\x7f:1"sv}) {
        EXPECT_FALSE(ParseRemotePortAddress(name)) << testing::PrintToString(std::string(name));
        // Still a remote name: its backend reports it as a malformed address.
        EXPECT_TRUE(IsRemotePortName(name)) << testing::PrintToString(std::string(name));
    }
}

TEST(RemotePortAddress, LocalPortNamesAreNotRemote) {
    for (const char* name :
         {"/dev/ttyUSB0", "ttyS1", "COM3", R"(\\.\COM12)", "telnet://host:23", "./socket://x:1"}) {
        EXPECT_FALSE(IsRemotePortName(name)) << name;
    }
}

TEST(RemotePortAddress, TlsSchemesKeepTheirKindAndSayTls) {
    struct Case {
        const char* name;
        RemotePortKind kind;
        bool tls;
    };
    for (const Case& c :
         {Case{"rfc2217+tls://serial-server.lab:2217", RemotePortKind::Rfc2217, true},
          Case{"SOCKET+TLS://[::1]:4001", RemotePortKind::RawSocket, true},
          Case{"rfc2217://serial-server.lab:2217", RemotePortKind::Rfc2217, false},
          Case{"socket://[::1]:4001", RemotePortKind::RawSocket, false}}) {
        const auto address = ParseRemotePortAddress(c.name);
        ASSERT_TRUE(address) << c.name;
        EXPECT_EQ(address->kind, c.kind) << c.name;
        EXPECT_EQ(address->tls, c.tls) << c.name;
        EXPECT_EQ(RemotePortKindOf(c.name), c.kind) << c.name;
    }
    for (const char* name : {"rfc2217+tls://host", "socket+tls://:1", "rfc2217+ssl://host:1"}) {
        EXPECT_FALSE(ParseRemotePortAddress(name)) << name;
    }
    // An unknown suffix makes the whole scheme unknown, so this name is not even a malformed
    // remote one.
    EXPECT_FALSE(IsRemotePortName("rfc2217+ssl://host:1"));
}

} // namespace

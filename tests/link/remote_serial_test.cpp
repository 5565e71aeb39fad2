// Remote ports through the serial layer: what opening reports when it fails, and the read and
// write rules of a local port kept over a raw TCP connection.
#include "link/comport.h"
#include "link/remote_port_error.h"
#include "loopback_server.h"
#include "open_port_test.h"
#include "pseudo_terminal.h"

#include <gtest/gtest.h>

#include <future>

namespace {
using namespace std::chrono_literals;

std::error_code OpenError(const std::string& name) {
    std::error_code error;
    const PortHandle port = PlatformSerial().OpenPort(name, error);
    EXPECT_EQ(port, INVALID_PORT_HANDLE) << name;
    return error;
}

TEST(RemotePortOpening, FailuresSayWhatHappened) {
    const std::string unused = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    // The empty label makes the resolver refuse the name before it asks any name server.
    const std::string unresolvable = "serial-server..invalid:2217";
    struct Case {
        std::string name;
        RemotePortError error;
    };
    const Case cases[] = {
        {"socket://" + unused, RemotePortError::ConnectionRefused},
        {"rfc2217://" + unused, RemotePortError::ConnectionRefused},
        {"socket://" + unresolvable, RemotePortError::NameResolutionFailed},
        {"rfc2217://" + unresolvable, RemotePortError::NameResolutionFailed},
        {"rfc2217://127.0.0.1", RemotePortError::InvalidAddress},
        {"socket://[::1:2217", RemotePortError::InvalidAddress},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenError(c.name), c.error) << c.name;
    }
}

TEST(RemotePortOpening, AServerThatNeverAcceptsTimesOutWithinSeconds) {
    LoopbackServer server(0);
    server.ConnectIdleClient(); // fills the backlog: further connects are left unanswered
    std::error_code error;
    const long long ms = ElapsedMs([&] { error = OpenError(server.PortName("socket://")); });
    EXPECT_EQ(error, RemotePortError::ConnectTimedOut);
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 10000);
}

TEST(RemotePortOpening, ErrorsAreNotTakenForDeviceFileErrors) {
    const std::error_code refused = RemotePortError::ConnectionRefused;
    EXPECT_NE(refused, std::errc::no_such_file_or_directory);
    EXPECT_NE(refused, std::errc::permission_denied);
    EXPECT_NE(std::error_code(RemotePortError::NameResolutionFailed),
              std::errc::no_such_device_or_address);
    EXPECT_NE(refused.message().find("connection refused"), std::string::npos);
}

class RawSocketPort : public OpenPortTest {
  protected:
    void SetUp() override {
        port.m_strPortPath = server.PortName("socket://");
        auto opened = std::async(std::launch::async, [this] { return port.Open(); });
        ASSERT_TRUE(server.Accept());
        ASSERT_EQ(opened.get(), 0);
    }

    LoopbackServer server;
};

TEST_F(RawSocketPort, BytesPassUnchangedBothWays) {
    const Bytes every = [] {
        Bytes bytes(256);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i);
        }
        return bytes;
    }();
    EXPECT_EQ(serial.WritePort(port.m_hPort, every.data(), every.size()), every.size());
    EXPECT_EQ(server.Receive(every.size()), every);
    server.Send(every);
    long long ms = 0;
    EXPECT_EQ(Read(every.size(), ms), every);
}

TEST_F(RawSocketPort, TheIntervalTimeoutEndsAReadOnceBytesStopComing) {
    UseTimeouts({.ReadIntervalTimeout = 100, .ReadTotalTimeoutConstant = 3000});
    server.Send({1, 2, 3});
    long long ms = 0;
    EXPECT_EQ(Read(10, ms), (Bytes{1, 2, 3}));
    EXPECT_GE(ms, 60);
    EXPECT_LT(ms, 1500);
}

TEST_F(RawSocketPort, TheIntervalTimerStartsOnlyWithTheFirstByte) {
    UseTimeouts({.ReadIntervalTimeout = 50, .ReadTotalTimeoutConstant = 500});
    long long ms = 0;
    EXPECT_EQ(Read(5, ms), Bytes{});
    EXPECT_GE(ms, 400);
    EXPECT_LT(ms, 2000);
}

TEST_F(RawSocketPort, PurgeDropsWhatHasArrived) {
    server.Send({7, 7, 7});
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(serial.PurgeInput(port.m_hPort));
    server.Send({8});
    long long ms = 0;
    EXPECT_EQ(Read(1, ms), Bytes{8});
}

TEST_F(RawSocketPort, ADroppedConnectionActsLikeAPulledCable) {
    UseTimeouts({.ReadIntervalTimeout = 100, .ReadTotalTimeoutConstant = 3000});
    server.CloseClient();
    for (int read = 0; read < 2; ++read) {
        long long ms = 0;
        EXPECT_EQ(Read(5, ms), Bytes{});
        EXPECT_LT(ms, 500) << "read " << read;
    }
}

} // namespace

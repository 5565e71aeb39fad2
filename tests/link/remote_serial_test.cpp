// Remote ports through the serial layer: what opening reports when it fails, and what a raw TCP
// connection adds to the rules every kind of port keeps (serial_contract_test.cpp): bytes
// unchanged both ways, purges, a dropped connection.
#include "link/comport.h"
#include "link/link_error.h"
#include "link/remote_port_error.h"
#include "link/serial_backends.h"
#include "open_port_test.h"
#include "sim/pseudo_terminal.h"
#include "support/elapsed.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <future>

namespace {
using namespace std::chrono_literals;

std::error_code OpenError(const std::string& name, SerialApi& serial = PlatformSerial()) {
    std::error_code error;
    const PortHandle port = serial.OpenPort(name, error, {});
    EXPECT_EQ(port, kInvalidPortHandle) << name;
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

TEST(RemotePortOpening, AServerThatNeverAcceptsTimesOutAfterTheConnectTimeout) {
    LoopbackServer server(0);
    server.ConnectIdleClient(); // fills the backlog: further connects are left unanswered
    const std::unique_ptr<SerialApi> serial = MakeRawSocketSerial({.connect = 500ms});
    std::error_code error;
    const long long ms =
        ElapsedMs([&] { error = OpenError(server.PortName("socket://"), *serial); });
    EXPECT_EQ(error, RemotePortError::ConnectTimedOut);
    EXPECT_GE(ms, 450);
    EXPECT_LT(ms, 2500);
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
        std::error_code reason;
        auto opened = std::async(std::launch::async,
                                 [&] { return port.Open(server.PortName("socket://"), reason); });
        ASSERT_TRUE(server.Accept());
        ASSERT_EQ(opened.get(), 0) << reason.message();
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
    std::error_code error;
    EXPECT_EQ(Write(every, error), every.size());
    EXPECT_FALSE(error);
    EXPECT_EQ(server.Receive(every.size()), every);
    server.Send(every);
    const TimedRead read = Read(every.size());
    EXPECT_EQ(read.received, every);
    EXPECT_FALSE(read.error);
}

TEST_F(RawSocketPort, PurgeDropsWhatHasArrived) {
    server.Send({7, 7, 7});
    std::this_thread::sleep_for(100ms);
    std::size_t discarded = 0;
    EXPECT_FALSE(serial.PurgeInput(port.m_hPort, discarded));
    EXPECT_EQ(discarded, 3u);
    server.Send({8});
    EXPECT_EQ(Read(1).received, Bytes{8});
}

// A server that ends the connection is a pulled cable: reads end at once, and the reads and
// purges from then on say the port is lost.
TEST_F(RawSocketPort, ADroppedConnectionIsALostPort) {
    UseTimeouts({.readInterByte = 100ms, .readConstant = 3000ms});
    server.Send({1, 2});
    server.CloseClient();
    const TimedRead last = Read(5);
    EXPECT_EQ(last.received, (Bytes{1, 2})) << "what came before the end is kept";
    EXPECT_EQ(last.error, RemotePortError::ConnectionLost) << last.error.message();
    EXPECT_TRUE(IsPortLost(last.error));
    EXPECT_LT(last.ms, 500);

    const TimedRead after = Read(5);
    EXPECT_EQ(after.received, Bytes{});
    EXPECT_EQ(after.error, RemotePortError::ConnectionLost) << after.error.message();
    EXPECT_LT(after.ms, 500);

    std::size_t discarded = 0;
    EXPECT_EQ(serial.PurgeInput(port.m_hPort, discarded), RemotePortError::ConnectionLost);

    const Bytes request = {0x81, 0x77, 0xF1, 0x85};
    std::error_code writeError;
    EXPECT_EQ(serial.WritePort(port.m_hPort, request.data(), request.size(), writeError), 0u);
    EXPECT_EQ(writeError, RemotePortError::ConnectionLost) << writeError.message();
}

// A write into a connection the server has dropped is a lost port too, though no read has seen
// the end yet: the first write may still be taken by the system, a later one fails.
TEST_F(RawSocketPort, WritesIntoADroppedConnectionSayTheConnectionIsLost) {
    server.CloseClient();
    std::this_thread::sleep_for(100ms);
    const Bytes request(64, 0x55);
    std::error_code writeError;
    for (int attempt = 0; attempt < 5 && !writeError; ++attempt) {
        serial.WritePort(port.m_hPort, request.data(), request.size(), writeError);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(writeError, RemotePortError::ConnectionLost) << writeError.message();
}

} // namespace

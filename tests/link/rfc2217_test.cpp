// rfc2217:// against a scripted server: the negotiation, the line settings and purges the link
// asks for, and the Telnet escaping of data.
#include "com_port_server.h"
#include "link/comport.h"
#include "link/link_error.h"
#include "link/remote_port_error.h"
#include "link/serial_backends.h"
#include "link/telnet_codec.h"
#include "sim/pseudo_terminal.h"
#include "support/elapsed.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;
using telnet::kDo;
using telnet::kDont;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using telnet::kWill;
using telnet::kWont;

// Plays both ends of one connection: the port under test opens on a second thread while the test
// thread acts as the server.
class Rfc2217Port : public ::testing::Test {
  protected:
    // Closes the port while the fake server and the backend, both members, still exist. It also
    // runs after an open that failed.
    void TearDown() override { port.ClosePort(); }

    // The fake server's port.
    std::string Name() const { return fake.server.PortName("rfc2217://"); }

    // Runs CComPort::Open against the server, which first sends serverFirst; openReason says
    // why it failed.
    int OpenWith(const Bytes& serverFirst) {
        // Open waits for the server's replies, so calling it on this thread would leave nobody to
        // send them.
        auto opened =
            std::async(std::launch::async, [this] { return port.Open(Name(), openReason); });
        EXPECT_TRUE(fake.server.Accept());
        fake.server.Send(serverFirst);
        fake.ServeUntilReady(opened);
        return opened.get();
    }

    // A server that leaves the offer unanswered is given up on after half a second.
    const std::unique_ptr<SerialApi> backend = MakeRfc2217Serial({.negotiation = 500ms});
    // Members are built from top to bottom: serial refers to the object backend owns, and port is
    // built on serial. backend therefore has to be declared before both, and is destroyed after
    // them.
    SerialApi& serial = *backend;
    ScriptedComPortServer fake;
    CComPort port{serial};
    std::error_code openReason;
};

TEST_F(Rfc2217Port, OpenNegotiatesPurgesAndSetsTheLineDespiteUnansweredModemLines) {
    const Bytes dtrOff = {5, 9};
    const Bytes rtsOff = {5, 12};
    // As a server of a pseudo-terminal: modem-line requests get no answer.
    fake.answers = [&](const Bytes& command) { return command != dtrOff && command != rtsOff; };
    // Options the client did not ask for: it must refuse them.
    const Bytes unasked = {kIac, kDo, 24, kIac, kWill, 1};

    EXPECT_EQ(OpenWith(Concat({unasked, kAgreeToOffer})), 0) << openReason.message();

    // Only presence is checked here, not order. A DO that is refused is answered with WONT and a
    // WILL with DONT, hence WONT 24 and DONT 1 for the unasked options.
    for (const char* expected : {"WILL 44", "WILL 0", "DO 0", "WONT 24", "DONT 1"}) {
        EXPECT_NE(std::ranges::find(fake.negotiations, expected), fake.negotiations.end())
            << expected;
    }
    // The whole list is compared, so an extra, missing or reordered command fails the test. The
    // speed travels as four bytes, highest first: 0x0001C200 is 115200.
    EXPECT_EQ(fake.commands, (std::vector<Bytes>{
                                 {12, 3},            // purge both of the server's buffers
                                 {1, 0, 1, 0xC2, 0}, // 115200 baud
                                 {2, 8},             // 8 data bits
                                 {3, 1},             // no parity
                                 {4, 1},             // 1 stop bit
                                 {5, 1},             // no flow control
                                 dtrOff,
                                 rtsOff,
                             }));
}

TEST_F(Rfc2217Port, ASpeedTheServerDoesNotConfirmFailsTheOpen) {
    // Replaces the fake's answer to the speed request alone. An answer carries the request's code
    // plus 100, so 1 is answered by 101, and 0x2580 is 9600. Returning false keeps the fake from
    // adding its own answer to this one.
    fake.answers = [this](const Bytes& command) {
        if (command.front() != 1) {
            return true;
        }
        fake.server.Send(ComPortMessage({101, 0, 0, 0x25, 0x80})); // 9600 instead
        return false;
    };
    EXPECT_EQ(OpenWith(kAgreeToOffer), -1); // opened, but not configured
    EXPECT_TRUE(openReason);
    // The connection itself still works, so the failure must not be classed as a lost port.
    EXPECT_FALSE(IsPortLost(openReason)) << openReason.message();
}

// One way for the negotiation to fail: the server sends serverReply, then closes the connection if
// serverCloses is set, and the open must report error.
struct NegotiationFailure {
    const char* name;
    Bytes serverReply;
    bool serverCloses;
    RemotePortError error;
};

// Lets GoogleTest print a case by its name instead of dumping the bytes of the struct. It is found
// by argument-dependent lookup, so it has to stay in the struct's namespace.
void PrintTo(const NegotiationFailure& c, std::ostream* out) {
    *out << c.name;
}

class Rfc2217NegotiationFailure : public Rfc2217Port,
                                  public testing::WithParamInterface<NegotiationFailure> {};

// Does not go through OpenWith, because the server may have to close right after its reply and no
// command is served afterwards.
TEST_P(Rfc2217NegotiationFailure, OpenFailsWithTheReason) {
    const NegotiationFailure& c = GetParam();
    auto opened = std::async(std::launch::async, [this] { return port.Open(Name(), openReason); });
    ASSERT_TRUE(fake.server.Accept());
    fake.server.Send(c.serverReply);
    if (c.serverCloses) {
        fake.server.CloseClient();
    }
    // 1 means that no port was opened, so the handle stays invalid; -1 is the result for a port
    // that opened but could not be configured.
    EXPECT_EQ(opened.get(), 1);
    EXPECT_EQ(openReason, c.error) << openReason.message();
    EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
}

// Each refusal row agrees to the other option, so the refused one alone must cause the failure.
// The last two rows both send nothing and differ only in the close, which must turn a time-out
// into ConnectionClosed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc2217NegotiationFailure,
    testing::Values(
        NegotiationFailure{"ComPortOptionRefused",
                           {kIac, kDont, kComPort, kIac, kDo, kBinary, kIac, kWill, kBinary},
                           false,
                           RemotePortError::OptionRefused},
        NegotiationFailure{"BinaryRefused",
                           {kIac, kDo, kComPort, kIac, kDont, kBinary, kIac, kWont, kBinary},
                           false,
                           RemotePortError::OptionRefused},
        NegotiationFailure{"NoAnswer", {}, false, RemotePortError::NegotiationTimedOut},
        NegotiationFailure{"ClosedAtOnce", {}, true, RemotePortError::ConnectionClosed}),
    [](const testing::TestParamInfo<NegotiationFailure>& info) { return info.param.name; });

// Starts each test on a port that is already negotiated and configured.
class OpenRfc2217Port : public Rfc2217Port {
  protected:
    void SetUp() override {
        Rfc2217Port::SetUp();
        ASSERT_EQ(OpenWith(kAgreeToOffer), 0);
        // Drops the commands of the open itself, so that a test finds its own command at the
        // front.
        fake.commands.clear();
    }

    Bytes Read(std::size_t count) {
        Bytes received(count);
        std::error_code error;
        // The buffer is cut to the count the read returns, so a short read shows up as fewer bytes
        // and not as trailing zeros.
        received.resize(serial.ReadPort(port.m_hPort, received.data(), count, error));
        EXPECT_FALSE(error) << error.message();
        return received;
    }

    // Returns the count of the caller's bytes, not of those on the wire: a frame of FF 00 FF
    // counts as 3 although 5 bytes are sent.
    std::size_t Write(const Bytes& bytes) {
        std::error_code error;
        const std::size_t written =
            serial.WritePort(port.m_hPort, bytes.data(), bytes.size(), error);
        EXPECT_FALSE(error) << error.message();
        return written;
    }
};

TEST_F(OpenRfc2217Port, Data0xFFIsDoubledBothWaysAndNoticesAreNotData) {
    const Bytes frame = {0xFF, 0x00, 0xFF};
    EXPECT_EQ(Write(frame), frame.size());
    EXPECT_EQ(fake.server.Receive(5), (Bytes{kIac, kIac, 0x00, kIac, kIac}));

    const Bytes modemStateNotice = ComPortMessage({107, 0x30});
    // The notice sits in the middle of the data. The read must join what surrounds it: FF FF 41,
    // then the notice, then FF FF yields FF 41 FF.
    fake.server.Send(Concat({{kIac, kIac, 0x41}, modemStateNotice, {kIac, kIac}}));
    EXPECT_EQ(Read(3), (Bytes{0xFF, 0x41, 0xFF}));
}

TEST_F(OpenRfc2217Port, PurgeDropsTheDataThatCameBeforeTheServersAnswerOnly) {
    // The fake stays silent, so the test itself decides where in the stream the purge answer
    // falls.
    fake.answers = [](const Bytes&) { return false; };
    fake.server.Send({'o', 'l', 'd'});
    std::size_t discarded = 0;
    auto purged = std::async(std::launch::async, [this, &discarded] {
        return serial.PurgeInput(port.m_hPort, discarded);
    });
    // Waits for the purge request to reach the server, so that the answer below follows it as a
    // real one would.
    fake.ServeWhile([&] { return fake.commands.empty(); });
    EXPECT_EQ(fake.commands.front(), (Bytes{12, 1})); // the server's receive buffer only
    // The answer and the new bytes go out in one send. The answer marks the border: the three
    // bytes before it are dropped and counted, the three after it must survive.
    fake.server.Send(Concat({ComPortMessage({112, 1}), {'n', 'e', 'w'}}));
    EXPECT_FALSE(purged.get());
    EXPECT_EQ(discarded, 3u) << "the bytes older than the purge are counted";
    EXPECT_EQ(Read(3), (Bytes{'n', 'e', 'w'}));
}

TEST_F(OpenRfc2217Port, WritesWaitWhileTheServerAsksToPause) {
    // The write time-out has to be far longer than the 300 ms of silence checked below, or the
    // write could give up before the server resumes.
    ASSERT_FALSE(serial.SetTimeouts(port.m_hPort, {.writeConstant = 3000ms}));
    fake.server.Send(ComPortMessage({108})); // suspend
    std::this_thread::sleep_for(50ms);       // until it has surely arrived
    const Bytes frame = {0x42};
    auto written = std::async(std::launch::async, [&] { return Write(frame); });
    EXPECT_EQ(fake.server.Receive(1, 300ms), Bytes{});
    fake.server.Send(ComPortMessage({109})); // resume
    EXPECT_EQ(written.get(), 1u);
    EXPECT_EQ(fake.server.Receive(1), Bytes{0x42});
}

// As on a raw connection, a server that ends the connection is a pulled cable.
TEST_F(OpenRfc2217Port, ADroppedConnectionIsALostPort) {
    // With a total time-out of 3 s, a read that ends within 500 ms can only have been ended by the
    // close.
    ASSERT_FALSE(
        serial.SetTimeouts(port.m_hPort, {.readInterByte = 100ms, .readConstant = 3000ms}));
    fake.server.CloseClient();
    Bytes received(5);
    std::error_code error;
    const long long ms = ElapsedMs(
        [&] { received.resize(serial.ReadPort(port.m_hPort, received.data(), 5, error)); });
    EXPECT_EQ(received, Bytes{});
    EXPECT_EQ(error, RemotePortError::ConnectionLost) << error.message();
    EXPECT_LT(ms, 500);
}

} // namespace

namespace {

// What a hostile server sends can neither grow the client's memory without bound nor hold a
// read past its time-outs. The bytes of a subnegotiation count against the cap however they
// come: doubled IACs, which stand for one payload byte each, are no way past it.
class EndlessSubnegotiation : public OpenRfc2217Port,
                              public testing::WithParamInterface<std::uint8_t> {};

TEST_P(EndlessSubnegotiation, BreaksTheConnectionWithTheReason) {
    Bytes endless = {kIac, kSb, kComPort};
    // The closing IAC SE never comes. Four times the cap leaves room for the doubled case: two
    // IACs make one payload byte, so the payload is still twice the cap.
    endless.resize(endless.size() + 4 * TelnetDecoder::kMaxSubnegotiation, GetParam());
    fake.server.Send(endless);
    Bytes buffer(5);
    std::error_code error;
    EXPECT_EQ(serial.ReadPort(port.m_hPort, buffer.data(), buffer.size(), error), 0u);
    EXPECT_EQ(error, RemotePortError::ProtocolError) << error.message();
    EXPECT_TRUE(IsPortLost(error));
}

INSTANTIATE_TEST_SUITE_P(Payloads, EndlessSubnegotiation, testing::Values('x', kIac),
                         [](const auto& info) {
                             return std::string(info.param == kIac ? "DoubledIacs" : "PlainBytes");
                         });

TEST_F(OpenRfc2217Port, AFloodOfTelnetCommandsCannotStretchARead) {
    // The flood keeps bytes arriving without yielding any data, so only the total time-out can end
    // the read. It must count from the start of the read and not begin again with each arrival.
    ASSERT_FALSE(serial.SetTimeouts(port.m_hPort, {.readConstant = 200ms}));
    std::atomic<bool> stop{false};
    std::thread flood([this, &stop] {
        const Bytes noOperations(4096, 0);
        Bytes chunk;
        // Steps by two because each command takes two bytes: 2048 pairs fill a chunk of 4096
        // bytes.
        for (std::size_t i = 0; i < noOperations.size(); i += 2) {
            chunk.insert(chunk.end(), {kIac, 241}); // NOP, which carries no data
        }
        // An exception that left the thread function would end the whole test program, and closing
        // the port below can make Send throw.
        try {
            while (!stop) {
                fake.server.Send(chunk);
            }
        } catch (const std::runtime_error&) {
            // The client closed the connection.
        }
    });
    const auto start = std::chrono::steady_clock::now();
    Bytes buffer(5);
    std::error_code error;
    EXPECT_EQ(serial.ReadPort(port.m_hPort, buffer.data(), buffer.size(), error), 0u);
    const auto took = std::chrono::steady_clock::now() - start;
    // The order matters. Once nobody reads, the flood may be blocked inside Send, where it cannot
    // see stop; closing the port makes that Send fail, and only then is the join sure to return.
    stop = true;
    port.ClosePort();
    flood.join();
    EXPECT_FALSE(error) << error.message();
    EXPECT_LT(took, 1s);
}

// Text the server sends is shown escaped and cut, so that it can never forge a log line.
TEST(Rfc2217Notes, TheServersTextIsEscapedAndCut) {
    ScriptedComPortServer fake;
    std::vector<std::string> notes;
    std::error_code error;
    // The notes are added on the opening thread. They are read only after opened.get() has
    // returned, so no lock is needed.
    auto opened = std::async(std::launch::async, [&] {
        return PlatformSerial().OpenPort(
            fake.server.PortName("rfc2217://"), error,
            [&notes](std::string_view note) { notes.emplace_back(note); });
    });
    ASSERT_TRUE(fake.server.Accept());
    Bytes signature = {100};
    // The line feed would start what looks like a genuine log line, and the escape sequence at the
    // end would clear a terminal.
    const std::string forged = "ok\n[ 1.000 ms] RX 81 F1 77 77 60 | transfer-exit answer\x1b[2J";
    signature.insert(signature.end(), forged.begin(), forged.end());
    // The padding makes the signature longer than 500 bytes, so it has to be cut to stay under the
    // 200 characters checked below.
    signature.resize(signature.size() + 500, 'y');
    fake.server.Send(Concat({kAgreeToOffer, ComPortMessage(signature)}));
    fake.ServeUntilReady(opened);
    const PortHandle handle = opened.get();
    ASSERT_NE(handle, kInvalidPortHandle) << error.message();
    PlatformSerial().ClosePort(handle);

    const auto shown = std::ranges::find_if(
        notes, [](const std::string& note) { return note.starts_with("server signature: "); });
    ASSERT_NE(shown, notes.end());
    EXPECT_EQ(shown->find('\n'), std::string::npos) << *shown;
    EXPECT_EQ(shown->find('\x1b'), std::string::npos) << *shown;
    // The line feed must appear as the four characters \x0A; the raw string keeps the backslash
    // literal.
    EXPECT_NE(shown->find(R"("ok\x0A[ 1.000 ms] RX)"), std::string::npos) << *shown;
    EXPECT_LT(shown->size(), 200u) << *shown;
    EXPECT_TRUE(shown->ends_with("...")) << *shown;
}

} // namespace

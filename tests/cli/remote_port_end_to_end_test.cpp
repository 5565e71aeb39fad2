// veltor-update flash and version through a serial server: ser2net on 127.0.0.1 serves a
// virtual unit's pseudo-terminal as an RFC 2217 port and as a raw TCP port.
#include "ser2net_server.h"
#include "support/loopback_server.h"
#include "updater_process.h"

#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

// Test names and messages show the kind by name.
void PrintTo(RemotePortKind kind, std::ostream* out) {
    *out << (kind == RemotePortKind::Rfc2217 ? "rfc2217" : "socket");
}

namespace {
using namespace std::chrono_literals;
using TextLines = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string KindName(const testing::TestParamInfo<RemotePortKind>& info) {
    return info.param == RemotePortKind::Rfc2217 ? "Rfc2217" : "RawSocket";
}

// A virtual unit behind its own serial server.
struct UnitOnServer {
    UnitOnServer(RemotePortKind kind, const VirtualUnitOptions& options)
        : unit(options), server(kind, unit.DevicePath()) {}

    VirtualUnit unit;
    Ser2netServer server;
};

class ThroughSerialServer : public testing::TestWithParam<RemotePortKind> {
  protected:
    void SetUp() override {
        if (!Ser2netServer::Installed()) {
            GTEST_SKIP() << "ser2net is not installed (apt-get install ser2net): "
                            "the tests through a serial server are skipped";
        }
    }
};

// Every byte value once, in 8 blocks: 0xFF (Telnet's IAC) and line-control bytes included.
std::filesystem::path WriteEveryByteImage(const ScratchDir& dir) {
    const std::filesystem::path path = dir.Path() / "every-byte.bin";
    std::ofstream out(path, std::ios::binary);
    for (int value = 0; value < 256; ++value) {
        out.put(static_cast<char>(value));
    }
    return path;
}

TextLines CompleteFlashOutput(int blocks) {
    TextLines lines = {"opening firmware file...", "trying to open programm session...",
                       "Session is Open!"};
    for (int block = 1; block <= blocks; ++block) {
        lines.push_back(std::to_string(block * 100 / blocks) + "% completed. Upload frame No. " +
                        std::to_string(block));
    }
    lines.insert(lines.end(), {"Firware Update sucessfull - rebooting... please wait!",
                               "Firware Update complete! Please unplug unit now."});
    return lines;
}

// The time stamp of a --trace line, in ms.
double TraceTime(const std::string& line) {
    double ms = -1;
    std::sscanf(line.c_str(), "[ %lf ms]", &ms);
    return ms;
}

TEST_P(ThroughSerialServer, FlashCompletesAndTheUnitHoldsTheImage) {
    ScratchDir dir;
    UnitOnServer bench(GetParam(), {});
    const auto image = WriteEveryByteImage(dir);

    const ProcessResult result = RunUpdater({"flash", "--port", bench.server.PortName(), image});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Lines(result.out), CompleteFlashOutput(8));
    // stderr holds only the line that names the image before the session.
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    const VirtualUnitReport report = bench.unit.Report();
    EXPECT_EQ(report.image, ReadBytes(image));
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
}

TEST_P(ThroughSerialServer, VersionQueryPrintsTheVersion) {
    UnitOnServer bench(GetParam(), {});

    const ProcessResult result = RunUpdater({"version", "--port", bench.server.PortName()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n");
    EXPECT_EQ(bench.unit.Report().identificationRequests, 1);
}

TEST_P(ThroughSerialServer, SilentUnitGetsTheRetryTextsAndEachReadItsTimeout) {
    ScratchDir dir;
    VirtualUnitOptions silent;
    silent.silent = true;
    UnitOnServer bench(GetParam(), silent);

    const ProcessResult result =
        RunUpdater({"flash", "--trace", "--port", bench.server.PortName(), dir.WriteImage(64)});

    EXPECT_EQ(result.exitCode, 5) << result.err;
    TextLines expected = {"opening firmware file...", "trying to open programm session..."};
    for (int retry = 10; retry >= 1; --retry) {
        expected.push_back("No connection. Retry " + std::to_string(retry) + "... RXB: 0");
    }
    expected.emplace_back("No connection. Stopping...");
    EXPECT_EQ(Lines(result.out), expected);
    // After each request the session pauses 1000 ms (shortened here), then reads the 5-byte
    // answer for 3 * 5 + 200 ms, as on a local port.
    const double pause = 1000.0 * kShortPauseScale;
    double sentAt = -1;
    int reads = 0;
    for (const std::string& line : Lines(result.err)) {
        if (Contains(line, "] TX ")) {
            sentAt = TraceTime(line);
        } else if (Contains(line, "] RX - ")) {
            const double waited = TraceTime(line) - sentAt;
            EXPECT_GE(waited, pause + 200.0) << line;
            EXPECT_LT(waited, pause + 700.0) << line;
            ++reads;
        }
    }
    EXPECT_EQ(reads, 10) << result.err;
}

TEST_P(ThroughSerialServer, ServerStoppedMidTransferEndsLikeAPulledCable) {
    ScratchDir dir;
    VirtualUnitOptions slowUnit;
    slowUnit.ackDelay = 100ms;
    UnitOnServer bench(GetParam(), slowUnit);

    UpdaterProcess updater({"flash", "--port", bench.server.PortName(), dir.WriteImage(40 * 32)});
    // The open-session request and three blocks: the session is mid-transfer.
    ASSERT_TRUE(bench.unit.WaitForFrames(4, 10s));
    bench.server.Stop();
    const ProcessResult result = updater.Wait();

    // A connection that ended cannot come back: the session ends at once, with the reason.
    EXPECT_EQ(result.exitCode, 5) << result.err;
    const TextLines lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "No connection. Stopping communication.");
    EXPECT_FALSE(Contains(result.out, "Waiting for response..."));
    EXPECT_FALSE(Contains(result.out, "Firware Update"));
    EXPECT_TRUE(Contains(result.err, "the serial server closed the connection")) << result.err;
}

TEST_P(ThroughSerialServer, TraceShowsTheFramesAndHowTheLineWasSetUp) {
    UnitOnServer bench(GetParam(), {});

    const ProcessResult result =
        RunUpdater({"version", "--trace", "--port", bench.server.PortName()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "] note: connected to 127.0.0.1 port ")) << result.err;
    const TextLines notes =
        GetParam() == RemotePortKind::Rfc2217
            ? TextLines{"] note: the server accepted COM-PORT-OPTION and binary transmission",
                        "] note: the server confirmed 115200 baud, 8 data bits",
                        // ser2net does not answer modem-line requests for a pseudo-terminal
                        "] note: no answer to DTR off within 250 ms; going on"}
            : TextLines{"] note: raw TCP: the line settings (115200 baud ...) are the server's"};
    for (const std::string& note : notes) {
        EXPECT_TRUE(Contains(result.err, note)) << note << "\n" << result.err;
    }
    EXPECT_TRUE(Contains(result.err, "] TX 82 77 F1 1A 9F A3 | identification request\n"))
        << result.err;
    EXPECT_TRUE(Contains(result.err, "answer code 0x5A (identification answer)\n")) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThroughSerialServer,
                         testing::Values(RemotePortKind::Rfc2217, RemotePortKind::RawSocket),
                         KindName);

// These need no server: nothing answers at the address, or the host has no address.
class RemoteOpenFailure : public testing::TestWithParam<RemotePortKind> {};

TEST_P(RemoteOpenFailure, FlashExitsThreeAndVersionFailsWithTheReason) {
    ScratchDir dir;
    const std::string scheme = GetParam() == RemotePortKind::Rfc2217 ? "rfc2217://" : "socket://";
    struct Case {
        std::string port;
        std::string reason;
    };
    const Case cases[] = {
        {scheme + "127.0.0.1:" + std::to_string(UnusedLoopbackPort()), "connection refused"},
        // The empty label makes the resolver refuse the name before it asks any name server.
        {scheme + "serial-server..invalid:2217", "name resolution failed"},
    };
    for (const Case& c : cases) {
        const ProcessResult flash = RunUpdater({"flash", "--port", c.port, dir.WriteImage(64)});
        EXPECT_EQ(flash.exitCode, 3) << c.port;
        EXPECT_EQ(flash.out, "ERROR opening COM port!\n") << c.port;
        EXPECT_TRUE(Contains(flash.err, "cannot open " + c.port + ": " + c.reason)) << flash.err;

        const ProcessResult version = RunUpdater({"version", "--port", c.port});
        EXPECT_EQ(version.exitCode, 3) << c.port; // as for a local port that cannot be opened
        EXPECT_TRUE(Contains(version.err, c.reason)) << version.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteOpenFailure,
                         testing::Values(RemotePortKind::Rfc2217, RemotePortKind::RawSocket),
                         KindName);

} // namespace

namespace {

// Several remote ports traced at once: each port's remarks on how it was set up go to that
// port's own trace lines, written by its own session, never to another port's.
TEST(SeveralSerialServers, EachPortsNotesGoToItsOwnTrace) {
    if (!Ser2netServer::Installed()) {
        GTEST_SKIP() << "ser2net is not installed (apt-get install ser2net)";
    }
    constexpr int kUnits = 4;
    std::vector<std::unique_ptr<UnitOnServer>> benches;
    std::vector<std::string> args = {"flash", "--trace"};
    for (int i = 0; i < kUnits; ++i) {
        benches.push_back(
            std::make_unique<UnitOnServer>(RemotePortKind::Rfc2217, VirtualUnitOptions{}));
        args.insert(args.end(), {"--port", benches.back()->server.PortName()});
    }
    ScratchDir dir;
    args.push_back(dir.WriteImage(64).string());

    const ProcessResult result = RunUpdater(args);

    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const auto& bench : benches) {
        const std::string name = bench->server.PortName();
        const std::string tcpPort = name.substr(name.rfind(':') + 1);
        const std::string connected = "] note: connected to 127.0.0.1 port " + tcpPort;
        int own = 0;
        for (const std::string& line : Lines(result.err)) {
            if (Contains(line, connected)) {
                EXPECT_TRUE(line.starts_with(name + ": ")) << line;
                ++own;
            }
        }
        EXPECT_EQ(own, 1) << result.err;
    }
}

} // namespace

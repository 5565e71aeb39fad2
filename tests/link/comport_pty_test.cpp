// CComPort against a real pseudo-terminal: opening, exclusive use, line settings, frames on the
// line and the read time-outs the update session relies on.
#include "link/comport.h"
#include "link/frame.h"
#include "pseudo_terminal.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>

#include <fcntl.h>
#include <termios.h>

namespace {
using namespace std::chrono_literals;

const Bytes OPEN_SESSION_ANSWER_BYTES(OPEN_SESSION_ANSWER.begin(), OPEN_SESSION_ANSWER.end());

class ComPortOnPty : public ::testing::Test {
  protected:
    void SetUp() override { port.m_strPortPath = unit.DevicePath(); }
    void TearDown() override { port.ClosePort(); }

    Bytes ReadAnswer(std::uint32_t count) {
        Bytes answer(count);
        answer.resize(port.ReadAnswer(answer.data(), count));
        return answer;
    }

    PseudoTerminal unit;
    CComPort port;
};

TEST_F(ComPortOnPty, OpenConfiguresARaw115200Baud8N1LineWithTheLinkTimeouts) {
    ASSERT_EQ(port.Open(), 0);
    EXPECT_NE(port.m_hPort, INVALID_PORT_HANDLE);
    EXPECT_FALSE(port.m_openError);
    EXPECT_NE(port.m_lastResult, 0);

    termios tio{};
    ASSERT_EQ(::tcgetattr(static_cast<int>(port.m_hPort), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B115200);
    EXPECT_EQ(::cfgetispeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 1); // the blocking read description waits a tenth of a second

    EXPECT_EQ(port.m_dcb.BaudRate, 115200u);
    EXPECT_EQ(port.m_dcb.ByteSize, 8);
    EXPECT_EQ(port.m_dcb.Parity, LINE_NOPARITY);
    EXPECT_EQ(port.m_dcb.StopBits, LINE_ONESTOPBIT);
    EXPECT_TRUE(port.m_dcb.fBinary);
    EXPECT_FALSE(port.m_dcb.fOutxCtsFlow || port.m_dcb.fOutxDsrFlow || port.m_dcb.fOutX ||
                 port.m_dcb.fInX || port.m_dcb.fNull || port.m_dcb.fAbortOnError ||
                 port.m_dcb.fDsrSensitivity);
    EXPECT_EQ(port.m_dcb.fDtrControl, LINE_DTR_CONTROL_DISABLE);
    EXPECT_EQ(port.m_dcb.fRtsControl, LINE_RTS_CONTROL_DISABLE);

    SerialTimeouts applied;
    ASSERT_TRUE(PlatformSerial().GetTimeouts(port.m_hPort, applied));
    for (const SerialTimeouts& timeouts : {applied, port.m_timeouts}) {
        EXPECT_EQ(timeouts.ReadIntervalTimeout, 200u);
        EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 3u);
        EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 200u);
        EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 3u);
        EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 10u);
    }
}

// Control characters must not be translated, swallowed or turned into signals or flow control.
TEST_F(ComPortOnPty, EveryByteValuePassesUnchangedInBothDirections) {
    ASSERT_EQ(port.Open(), 0);
    const Bytes controlBytes = {0x03, 0x04, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x1C, 0x7F, 0x00, 0xFF};
    ASSERT_EQ(port.SendFrame(controlBytes.data(), static_cast<int>(controlBytes.size())), 12);
    Bytes expected = controlBytes;
    expected.push_back(FrameChecksum(controlBytes));
    EXPECT_EQ(unit.Receive(64), expected);

    Bytes allValues(256);
    std::iota(allValues.begin(), allValues.end(), std::uint8_t{0});
    unit.Send(allValues);
    EXPECT_EQ(ReadAnswer(256), allValues);
}

// The port used is always the port named: a handle opened for another path is never reused.
TEST_F(ComPortOnPty, OpenNeverReusesAPortOpenedForAnotherPath) {
    ASSERT_EQ(port.Open(), 0);
    const PortHandle first = port.m_hPort;
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.m_hPort, first);

    port.m_strPortPath = "/nonexistent/ttyVELTOR";
    EXPECT_EQ(port.Open(), 1);
    EXPECT_EQ(port.m_hPort, INVALID_PORT_HANDLE);
    EXPECT_EQ(port.m_openError, std::errc::no_such_file_or_directory);
}

TEST_F(ComPortOnPty, APortHeldByAnotherRecordCannotBeOpenedUntilItIsClosed) {
    ASSERT_EQ(port.Open(), 0);
    CComPort other;
    other.m_strPortPath = unit.DevicePath();
    EXPECT_EQ(other.Open(), 1);
    EXPECT_EQ(other.m_hPort, INVALID_PORT_HANDLE);
    EXPECT_TRUE(other.m_openError);

    port.ClosePort();
    EXPECT_EQ(port.m_hPort, INVALID_PORT_HANDLE);
    port.ClosePort(); // closing a closed port changes nothing
    EXPECT_EQ(other.Open(), 0);
    EXPECT_FALSE(other.m_openError);
    other.ClosePort();
}

// Descriptors this process has open; listing /dev/fd takes one itself, the same each time.
std::size_t OpenDescriptorCount() {
    const std::filesystem::directory_iterator listing("/dev/fd");
    return static_cast<std::size_t>(std::distance(begin(listing), end(listing)));
}

// Open takes more than one descriptor of the terminal; a session after session must not leak any.
TEST_F(ComPortOnPty, ClosingThePortReleasesEveryDescriptorItTook) {
    const std::size_t before = OpenDescriptorCount();
    for (int session = 0; session < 3; ++session) {
        ASSERT_EQ(port.Open(), 0);
        port.ClosePort();
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(ComPortOnPty, BytesThatArrivedBeforeOpenAreNeverReadAsAnAnswer) {
    unit.Send(OPEN_SESSION_ANSWER_BYTES);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(ReadAnswer(5), Bytes{});

    // The same when the port was already open: each Open purges it again.
    unit.Send(OPEN_SESSION_ANSWER_BYTES);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(ReadAnswer(5), Bytes{});
}

TEST_F(ComPortOnPty, SendFrameAppendsTheChecksumAndWritesTheWholeFrame) {
    ASSERT_EQ(port.Open(), 0);
    const auto request = OpenSessionRequest();
    EXPECT_EQ(port.SendFrame(request.data(), 4), 5);
    EXPECT_EQ(unit.Receive(64), (Bytes{0x81, 0x77, 0xF1, 0x85, 0x6E}));

    // The longest frame fills the 256-byte buffer exactly.
    Bytes longest(255, 0x01);
    EXPECT_EQ(port.SendFrame(longest.data(), 255), 256);
    longest.push_back(0xFF);
    EXPECT_EQ(unit.Receive(512), longest);
}

TEST_F(ComPortOnPty, SendFrameRefusesNullDataAndLengthsOutside1To255) {
    ASSERT_EQ(port.Open(), 0);
    const std::array<std::uint8_t, 256> data{};
    struct Case {
        const char* name;
        const std::uint8_t* data;
        int len;
    };
    const Case cases[] = {
        {"null data", nullptr, 4},
        {"length 0", data.data(), 0},
        {"length 256", data.data(), 256},
        {"negative length", data.data(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port.SendFrame(c.data, c.len), -1);
        EXPECT_EQ(unit.Receive(512, 50ms), Bytes{});
    }
}

TEST_F(ComPortOnPty, AReadOf5BytesFromASilentUnitEndsEmptyAfterAbout215Ms) {
    ASSERT_EQ(port.Open(), 0);
    Bytes answer;
    const long long ms = ElapsedMs([&] { answer = ReadAnswer(5); });
    EXPECT_EQ(answer, Bytes{});
    EXPECT_GE(ms, 180);
    EXPECT_LE(ms, 600);
}

TEST_F(ComPortOnPty, AReadOf15BytesReturnsThe14ThatCameOnceTheLineFallsQuiet) {
    ASSERT_EQ(port.Open(), 0);
    const Bytes fourteen(14, 0x5A);
    unit.Send(fourteen);
    Bytes answer;
    const long long ms = ElapsedMs([&] { answer = ReadAnswer(15); });
    EXPECT_EQ(answer, fourteen);
    EXPECT_GE(ms, 150);
    EXPECT_LE(ms, 600);
}

TEST_F(ComPortOnPty, AReadReturnsAsSoonAsAllItsBytesAreThere) {
    ASSERT_EQ(port.Open(), 0);
    unit.Send(OPEN_SESSION_ANSWER_BYTES);
    Bytes answer;
    const long long ms = ElapsedMs([&] { answer = ReadAnswer(5); });
    EXPECT_EQ(answer, OPEN_SESSION_ANSWER_BYTES);
    EXPECT_LT(ms, 100);
}

// A pulled cable must end reads and writes at once instead of waiting out their time-outs.
TEST_F(ComPortOnPty, APulledCableEndsReadsAndWritesPromptly) {
    ASSERT_EQ(port.Open(), 0);
    constexpr SerialTimeouts slow{.ReadIntervalTimeout = 5000,
                                  .ReadTotalTimeoutMultiplier = 0,
                                  .ReadTotalTimeoutConstant = 5000,
                                  .WriteTotalTimeoutMultiplier = 0,
                                  .WriteTotalTimeoutConstant = 5000};
    ASSERT_TRUE(PlatformSerial().SetTimeouts(port.m_hPort, slow));
    unit.Unplug();

    Bytes answer;
    EXPECT_LT(ElapsedMs([&] { answer = ReadAnswer(5); }), 1000);
    EXPECT_EQ(answer, Bytes{});
    const auto request = OpenSessionRequest();
    int sent = 0;
    EXPECT_LT(ElapsedMs([&] { sent = port.SendFrame(request.data(), 4); }), 1000);
    EXPECT_EQ(sent, 5);
}

TEST(ComPortOpen, FailsWithTheSystemsReasonWhenThePathIsNoPort) {
    struct Case {
        const char* path;
        std::errc reason;
    };
    const Case cases[] = {
        {"/nonexistent/ttyVELTOR", std::errc::no_such_file_or_directory},
        {"/dev/null", std::errc::inappropriate_io_control_operation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CComPort port;
        port.m_strPortPath = c.path;
        EXPECT_EQ(port.Open(), 1);
        EXPECT_EQ(port.m_hPort, INVALID_PORT_HANDLE);
        EXPECT_EQ(port.m_openError, c.reason);
    }
}

TEST(ComPortWithoutPort, SendFrameStillCountsTheChecksumAndReadsGetNothing) {
    CComPort port;
    const auto request = OpenSessionRequest();
    EXPECT_EQ(port.SendFrame(request.data(), 4), 5);
    std::array<std::uint8_t, 5> answer{};
    EXPECT_EQ(port.ReadAnswer(answer.data(), 5), 0u);
}

TEST(ComPortLifetime, DestroyingTheRecordLeavesItsPortOpen) {
    PseudoTerminal unit;
    PortHandle handle = INVALID_PORT_HANDLE;
    {
        CComPort port;
        port.m_strPortPath = unit.DevicePath();
        ASSERT_EQ(port.Open(), 0);
        handle = port.m_hPort;
    }
    EXPECT_NE(::fcntl(static_cast<int>(handle), F_GETFD), -1);
    CComPort other;
    other.m_strPortPath = unit.DevicePath();
    EXPECT_EQ(other.Open(), 1) << "the port is still held";
    PlatformSerial().ClosePort(handle);
}

TEST(ComPortLifetime, DestroyingTheRecordStopsAndWaitsForItsWorker) {
    std::atomic<bool> workerFinished{false};
    {
        CComPort port;
        port.m_running = 1;
        port.m_hThread = std::thread([&port, &workerFinished] {
            while (port.m_running != 0) {
                std::this_thread::sleep_for(1ms);
            }
            workerFinished = true;
        });
    }
    EXPECT_TRUE(workerFinished);
}
} // namespace

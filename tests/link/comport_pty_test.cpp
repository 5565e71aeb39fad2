// CComPort against a real pseudo-terminal: opening, exclusive use, line settings, frames on the
// line and the read time-outs the update session relies on.
#include "link/comport.h"
#include "link/frame.h"
#include "link/link_error.h"
#include "support/elapsed.h"
#include "support/terminal_io.h"
#include "update/update_session.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>

#include <termios.h>

namespace {
using namespace std::chrono_literals;

// The open-session answer as Bytes, so that it can be both sent to the port and compared with what
// ReadBytes returns. It is 5 bytes long, which is why the tests that use it read 5.
const Bytes kOpenSessionAnswerBytes(kOpenSessionAnswer.begin(), kOpenSessionAnswer.end());

// Gives each test a fresh pseudo-terminal and a record that is not open yet, so a test must call
// Open itself, after any bytes it wants waiting on the line beforehand. The helpers keep the error
// of open, read and write apart, so a later call of one kind does not hide the outcome of another.
class ComPortOnPty : public ::testing::Test {
  protected:
    // Runs even when an ASSERT ends the test early or Open failed; closing a port that is not open
    // is harmless.
    void TearDown() override { port.ClosePort(); }

    // Opens the unit's port, or the one at path; openReason says why when it fails.
    int Open() { return port.Open(unit.DevicePath(), openReason); }
    int Open(const std::string& path) { return port.Open(path, openReason); }

    // Reads up to count bytes through the record; readError says how the read ended.
    Bytes ReadBytes(std::uint32_t count) {
        Bytes answer(count);
        // Cuts the buffer to the bytes that really came, so a silent line gives an empty Bytes and
        // not a run of zeros.
        answer.resize(port.ReadBytes(answer.data(), count, readError));
        return answer;
    }

    // Sends a frame through the record; sendError says how the write ended.
    int SendFrame(const std::uint8_t* data, int len) {
        return port.SendFrame(data, len, sendError);
    }

    PseudoTerminal unit{PseudoTerminal::DeviceSide::Untouched};
    // Declared after unit and so destroyed before it: the record lets go of the device while the
    // terminal still exists.
    CComPort port;
    std::error_code openReason;
    std::error_code readError;
    std::error_code sendError;
};

TEST_F(ComPortOnPty, OpenConfiguresARaw115200Baud8N1LineWithTheLinkTimeouts) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    EXPECT_NE(port.m_hPort, kInvalidPortHandle);
    EXPECT_FALSE(openReason);
    // Non-zero marks a fully configured port; a configuring step that fails leaves 0 here.
    EXPECT_NE(port.m_lastResult, 0);

    // Asks the terminal driver itself, since the record's own fields could look right without
    // having been applied.
    termios tio{};
    ASSERT_EQ(::tcgetattr(static_cast<int>(port.m_hPort), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B115200);
    EXPECT_EQ(::cfgetispeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // CLOCAL ignores the modem status lines, so a missing carrier blocks nothing; CREAD turns the
    // receiver on.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // Any of these would alter binary data: flow control swallows 0x11 and 0x13, the CR and LF
    // flags rewrite or drop 0x0D and 0x0A, and ISTRIP clears the top bit.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // ICANON would hold input back until a line end, ECHO would send the unit's bytes back to it,
    // and ISIG would turn 0x03, 0x1A and 0x1C into signals.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0); // a read returns at once; the backend does the waiting

    EXPECT_EQ(port.m_dcb.BaudRate, 115200u);
    EXPECT_EQ(port.m_dcb.ByteSize, 8);
    EXPECT_EQ(port.m_dcb.Parity, kLineNoparity);
    EXPECT_EQ(port.m_dcb.StopBits, kLineOnestopbit);
    EXPECT_TRUE(port.m_dcb.fBinary);
    EXPECT_FALSE(port.m_dcb.fOutxCtsFlow || port.m_dcb.fOutxDsrFlow || port.m_dcb.fOutX ||
                 port.m_dcb.fInX || port.m_dcb.fNull || port.m_dcb.fAbortOnError ||
                 port.m_dcb.fDsrSensitivity);
    EXPECT_EQ(port.m_dcb.fDtrControl, kLineDtrControlDisable);
    EXPECT_EQ(port.m_dcb.fRtsControl, kLineRtsControlDisable);

    SerialTimeouts applied;
    ASSERT_FALSE(PlatformSerial().GetTimeouts(port.m_hPort, applied));
    // A read of n bytes may take 200 + 3n ms in all: 215 ms for 5 bytes, 245 ms for 15. A write of
    // n bytes gets 10 + 3n ms, so 25 ms for a 5-byte frame.
    const SerialTimeouts expected{.readInterByte = 200ms,
                                  .readPerByte = 3ms,
                                  .readConstant = 200ms,
                                  .writePerByte = 3ms,
                                  .writeConstant = 10ms};
    EXPECT_EQ(applied, expected);
    EXPECT_EQ(TimeoutsOf(port.m_timeouts), expected) << "the record keeps what was applied";
}

// Control characters must not be translated, swallowed or turned into signals or flow control.
TEST_F(ComPortOnPty, EveryByteValuePassesUnchangedInBothDirections) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    const Bytes controlBytes = {0x03, 0x04, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x1C, 0x7F, 0x00, 0xFF};
    // 11 data bytes and the checksum make 12.
    ASSERT_EQ(SendFrame(controlBytes.data(), static_cast<int>(controlBytes.size())), 12);
    EXPECT_FALSE(sendError) << sendError.message();
    Bytes expected = controlBytes;
    expected.push_back(FrameChecksum(controlBytes));
    EXPECT_EQ(ReceiveFromPort(unit, 64), expected);

    // One byte of each value from 0x00 to 0xFF, sent the other way without a checksum.
    Bytes allValues(256);
    std::iota(allValues.begin(), allValues.end(), std::uint8_t{0});
    SendToPort(unit, allValues);
    EXPECT_EQ(ReadBytes(256), allValues);
    EXPECT_FALSE(readError) << readError.message();
}

// The port used is always the port named: a handle opened for another path is never reused.
TEST_F(ComPortOnPty, OpenNeverReusesAPortOpenedForAnotherPath) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    const PortHandle first = port.m_hPort;
    // A second Open on the same path succeeds and keeps the handle, so callers may call Open
    // before each session.
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(port.m_hPort, first);

    // The failed switch also gives up the first port: the record ends with no handle instead of
    // silently staying on the old device. The result 1 means that the port could not be opened,
    // unlike -1 for a failed configuring step.
    EXPECT_EQ(Open("/nonexistent/ttyVELTOR"), 1);
    EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
    EXPECT_EQ(openReason, std::errc::no_such_file_or_directory);
}

TEST_F(ComPortOnPty, APortHeldByAnotherRecordCannotBeOpenedUntilItIsClosed) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    CComPort other;
    std::error_code otherReason;
    // Both records belong to this process, so the exclusion has to hold within one process too,
    // not just between programs.
    EXPECT_EQ(other.Open(unit.DevicePath(), otherReason), 1);
    EXPECT_EQ(other.m_hPort, kInvalidPortHandle);
    EXPECT_TRUE(otherReason);

    port.ClosePort();
    EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
    port.ClosePort(); // closing a closed port changes nothing
    EXPECT_EQ(other.Open(unit.DevicePath(), otherReason), 0);
    // otherReason still held the refusal from the first attempt, so this also shows that a
    // successful Open clears it.
    EXPECT_FALSE(otherReason);
    other.ClosePort();
}

// Descriptors this process has open; listing /dev/fd takes one itself, the same each time.
std::size_t OpenDescriptorCount() {
    const std::filesystem::directory_iterator listing("/dev/fd");
    return static_cast<std::size_t>(std::distance(begin(listing), end(listing)));
}

// Open takes more than one descriptor of the terminal; a session after session must not leak any.
TEST_F(ComPortOnPty, ClosingThePortReleasesEveryDescriptorItTook) {
    // Taken after the fixture made its pseudo-terminal, so only descriptors that Open adds can
    // change the count.
    const std::size_t before = OpenDescriptorCount();
    // Repeating makes a leak add up: one descriptor lost per session would leave the count 3 too
    // high.
    for (int session = 0; session < 3; ++session) {
        ASSERT_EQ(Open(), 0) << openReason.message();
        port.ClosePort();
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(ComPortOnPty, BytesThatArrivedBeforeOpenAreNeverReadAsAnAnswer) {
    SendToPort(unit, kOpenSessionAnswerBytes);
    // Gives the bytes time to reach the port's input queue; any still on their way would escape
    // the purge and be read as an answer.
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(Open(), 0) << openReason.message();
    EXPECT_EQ(ReadBytes(5), Bytes{});

    // The same when the port was already open: each Open purges it again.
    SendToPort(unit, kOpenSessionAnswerBytes);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(Open(), 0) << openReason.message();
    EXPECT_EQ(ReadBytes(5), Bytes{});
}

TEST_F(ComPortOnPty, SendFrameAppendsTheChecksumAndWritesTheWholeFrame) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    const auto request = OpenSessionRequest();
    EXPECT_EQ(SendFrame(request.data(), 4), 5);
    EXPECT_FALSE(sendError) << sendError.message();
    // The checksum is the low byte of the sum: 0x81 + 0x77 + 0xF1 + 0x85 = 0x26E, which gives
    // 0x6E.
    EXPECT_EQ(ReceiveFromPort(unit, 64), (Bytes{0x81, 0x77, 0xF1, 0x85, 0x6E}));

    // The longest frame fills the 256-byte buffer exactly.
    Bytes longest(255, 0x01);
    EXPECT_EQ(SendFrame(longest.data(), 255), 256);
    EXPECT_FALSE(sendError) << sendError.message();
    // 255 bytes of 0x01 add up to 255, so the checksum is 0xFF.
    longest.push_back(0xFF);
    EXPECT_EQ(ReceiveFromPort(unit, 512), longest);
}

TEST_F(ComPortOnPty, SendFrameRefusesNullDataAndLengthsOutside1To255) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    // Holds 256 bytes so that the pointer is valid for the length 256 case, which is then refused
    // for its length alone.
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
        EXPECT_EQ(SendFrame(c.data, c.len), -1);
        EXPECT_EQ(sendError, std::errc::invalid_argument);
        // A refused frame must leave nothing on the line, neither part of the data nor a lone
        // checksum.
        EXPECT_EQ(ReceiveFromPort(unit, 512, 50ms), Bytes{});
    }
}

TEST_F(ComPortOnPty, AReadOf5BytesFromASilentUnitEndsEmptyAfterAbout215Ms) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    Bytes answer;
    // The limit is 200 + 5 * 3 = 215 ms. The bounds leave some slack below it and much more above,
    // for a busy machine.
    const long long ms = ElapsedMs([&] { answer = ReadBytes(5); });
    EXPECT_EQ(answer, Bytes{});
    EXPECT_FALSE(readError) << "a silent unit is no failure of the line";
    EXPECT_GE(ms, 180);
    EXPECT_LE(ms, 600);
}

TEST_F(ComPortOnPty, AReadOf15BytesReturnsThe14ThatCameOnceTheLineFallsQuiet) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    const Bytes fourteen(14, 0x5A);
    SendToPort(unit, fourteen);
    Bytes answer;
    // With 14 bytes already there, the wait for the last one ends by the 200 ms gap between bytes
    // or by the total of 200 + 15 * 3 = 245 ms. The partial answer is kept and counts as no error,
    // so callers must check the length.
    const long long ms = ElapsedMs([&] { answer = ReadBytes(15); });
    EXPECT_EQ(answer, fourteen);
    EXPECT_FALSE(readError) << readError.message();
    EXPECT_GE(ms, 150);
    EXPECT_LE(ms, 600);
}

TEST_F(ComPortOnPty, AReadReturnsAsSoonAsAllItsBytesAreThere) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    SendToPort(unit, kOpenSessionAnswerBytes);
    Bytes answer;
    const long long ms = ElapsedMs([&] { answer = ReadBytes(5); });
    EXPECT_EQ(answer, kOpenSessionAnswerBytes);
    // Well under the 200 ms constant, so the read cannot have waited for a time-out.
    EXPECT_LT(ms, 100);
}

// A pulled cable must end reads and writes at once instead of waiting out their time-outs, and
// say that the port is lost.
TEST_F(ComPortOnPty, APulledCableEndsReadsAndWritesPromptly) {
    ASSERT_EQ(Open(), 0) << openReason.message();
    // Time-outs of 5 seconds, so that a call ending within 1 second can only have been ended by
    // the lost line.
    constexpr SerialTimeouts kSlow{.readInterByte = 5000ms,
                                   .readPerByte = 0ms,
                                   .readConstant = 5000ms,
                                   .writePerByte = 0ms,
                                   .writeConstant = 5000ms};
    // Set on the handle directly, past the record, after Open has applied the usual values.
    ASSERT_FALSE(PlatformSerial().SetTimeouts(port.m_hPort, kSlow));
    unit.Close();

    Bytes answer;
    EXPECT_LT(ElapsedMs([&] { answer = ReadBytes(5); }), 1000);
    EXPECT_EQ(answer, Bytes{});
    EXPECT_TRUE(IsPortLost(readError)) << readError.message();
    const auto request = OpenSessionRequest();
    int sent = 0;
    EXPECT_LT(ElapsedMs([&] { sent = SendFrame(request.data(), 4); }), 1000);
    // The result is the length of the frame, not the bytes that got through: it is 5 even though
    // the line is gone. Only sendError tells of the failure, so callers must look at it.
    EXPECT_EQ(sent, 5);
    EXPECT_TRUE(IsPortLost(sendError)) << sendError.message();
}

TEST(ComPortOpen, FailsWithTheSystemsReasonWhenThePathIsNoPort) {
    struct Case {
        const char* path;
        std::errc reason;
    };
    // The first path does not exist. The second can be opened but is no terminal, so the failure
    // comes from the first terminal request on it, and no handle may be kept then either.
    const Case cases[] = {
        {"/nonexistent/ttyVELTOR", std::errc::no_such_file_or_directory},
        {"/dev/null", std::errc::inappropriate_io_control_operation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CComPort port;
        std::error_code reason;
        EXPECT_EQ(port.Open(c.path, reason), 1);
        EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
        EXPECT_EQ(reason, c.reason) << reason.message();
    }
}

// Whether it was never opened or has been closed, a record without a port says so for every
// operation, and SendFrame still counts the checksum.
TEST(ComPortWithoutPort, EveryOperationReportsThePortNotOpen) {
    const auto request = OpenSessionRequest();
    struct Operation {
        const char* name;
        // Brings the different signatures to one form, so that the loop can compare a single error
        // code for all of them.
        std::function<std::error_code(CComPort&)> run;
    };
    const Operation operations[] = {
        {"ApplyLineSettings", [](CComPort& port) { return port.ApplyLineSettings(); }},
        {"PurgeInput",
         [](CComPort& port) {
             std::size_t discarded = 0;
             return port.PurgeInput(discarded);
         }},
        {"SendFrame",
         [&request](CComPort& port) {
             std::error_code error;
             EXPECT_EQ(port.SendFrame(request.data(), 4, error), 5);
             return error;
         }},
        {"ReadBytes",
         [](CComPort& port) {
             std::array<std::uint8_t, 5> answer{};
             std::error_code error;
             EXPECT_EQ(port.ReadBytes(answer.data(), 5, error), 0u);
             return error;
         }},
    };
    PseudoTerminal unit{PseudoTerminal::DeviceSide::Untouched};
    CComPort neverOpened;
    CComPort closed;
    std::error_code reason;
    ASSERT_EQ(closed.Open(unit.DevicePath(), reason), 0) << reason.message();
    closed.ClosePort();
    // Pointers let the loop work on the two records themselves, in both states a record without a
    // port can be in.
    for (const auto& [state, port] :
         {std::pair{"never opened", &neverOpened}, std::pair{"closed", &closed}}) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(testing::Message() << operation.name << " on a port " << state);
            EXPECT_EQ(operation.run(*port), LinkError::PortNotOpen);
        }
    }
}

TEST(ComPortLifetime, DestroyingTheRecordClosesItsPort) {
    PseudoTerminal unit{PseudoTerminal::DeviceSide::Untouched};
    const std::size_t before = OpenDescriptorCount();
    std::error_code reason;
    {
        CComPort port;
        ASSERT_EQ(port.Open(unit.DevicePath(), reason), 0) << reason.message();
        // Shows that the count does notice an open port; without this the equality after the block
        // would prove nothing.
        ASSERT_GT(OpenDescriptorCount(), before);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
    CComPort other;
    // Exclusive use must end with the record as well, not just its descriptors.
    EXPECT_EQ(other.Open(unit.DevicePath(), reason), 0)
        << "the port is free again: " << reason.message();
}

// The worker uses the job by reference, so the destructor must end it and wait before the members
// go away. A std::thread destroyed while still joinable would end the whole program.
TEST(UpdateJobLifetime, DestroyingTheJobStopsAndWaitsForItsWorker) {
    // Declared outside the block so that it outlives the job and can be read after the destructor
    // has run.
    std::atomic<bool> workerFinished{false};
    {
        CUpdateJob job;
        job.m_running = 1;
        job.m_hThread = std::thread([&job, &workerFinished] {
            // Runs until m_running is no longer 1. Nothing in the test changes it, so only the
            // job's destructor can end this loop; if it did not, the join would hang.
            while (job.m_running == 1) {
                std::this_thread::sleep_for(1ms);
            }
            workerFinished = true;
        });
    }
    // Read without waiting: the flag is set as the worker's last step, so it is true here only if
    // the destructor waited for the thread.
    EXPECT_TRUE(workerFinished);
}
} // namespace

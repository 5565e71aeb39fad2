// CComPort on the Win32 backend, talking to the virtual unit through a COM port.
#include "link/comport.h"
#include "link/port_list.h"
#include "tests/windows/test_environment.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <vector>

namespace {

using std::chrono::milliseconds;

constexpr std::array<std::uint8_t, 4> kOpenSessionRequest = {0x81, 0x77, 0xF1, 0x85};
constexpr int kRequestLength = static_cast<int>(kOpenSessionRequest.size());
constexpr std::array<std::uint8_t, 5> kUnitOpenSessionAnswer = {0x81, 0xF1, 0x77, 0xC5, 0xAE};

HANDLE NativeHandle(PortHandle port) {
    return reinterpret_cast<HANDLE>(port);
}

DCB ReadDcb(HANDLE port) {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    EXPECT_NE(GetCommState(port, &dcb), 0) << "GetCommState error " << GetLastError();
    return dcb;
}

// Reads count bytes and measures how long the read blocked and how it ended.
struct TimedRead {
    std::uint32_t received = 0;
    milliseconds elapsed{0};
    std::error_code error;
};

TimedRead ReadTimed(CComPort& port, std::uint32_t count) {
    std::vector<std::uint8_t> buffer(count);
    const auto start = std::chrono::steady_clock::now();
    TimedRead result;
    result.received = port.ReadBytes(buffer.data(), count, result.error);
    result.elapsed =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    return result;
}

// A record whose port path names the unit in one of the test script's variables; the port is
// closed after each case.
class UnitPortTest : public ::testing::Test {
  protected:
    // Opens the unit's port; m_openReason says why when it fails.
    int Open() { return m_port.Open(m_unitPath, m_openReason); }

    void UsePortFrom(const char* variable) {
        const auto name = ValueFromEnvironment(variable);
        if (!name) {
            GTEST_SKIP() << variable << " is not set: no virtual unit to talk to";
        }
        m_unitPath = DevicePathForPort(*name);
    }
    void TearDown() override { m_port.ClosePort(); }

    CComPort m_port;
    std::string m_unitPath;
    std::error_code m_openReason;
};

class NormalUnit : public UnitPortTest {
  protected:
    void SetUp() override { UsePortFrom(kNormalUnitPortVariable); }
};

class ShortAnswerUnit : public UnitPortTest {
  protected:
    void SetUp() override { UsePortFrom(kShortAnswerUnitPortVariable); }
};

TEST_F(NormalUnit, OpenAppliesLineSettingsAndTimeouts) {
    ASSERT_EQ(Open(), 0) << m_openReason.message();
    ASSERT_NE(m_port.m_hPort, kInvalidPortHandle);

    const DCB dcb = ReadDcb(NativeHandle(m_port.m_hPort));
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    // DTR and RTS are not checked: Wine reports them enabled on a pseudo-terminal.

    COMMTIMEOUTS timeouts{};
    ASSERT_NE(GetCommTimeouts(NativeHandle(m_port.m_hPort), &timeouts), 0);
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 200u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 3u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 200u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 3u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 10u);
}

// The backend reads the DCB before it applies the link's fields, so fields the link does not
// decide over go back to the port as the port had them.
TEST_F(NormalUnit, OpenKeepsTheDcbFieldsLeftAsRead) {
    ASSERT_EQ(Open(), 0) << m_openReason.message();
    const HANDLE handle = NativeHandle(m_port.m_hPort);
    DCB marked = ReadDcb(handle);
    marked.XonChar = 0x05;
    marked.XoffChar = 0x06;
    marked.EofChar = 0x07;
    ASSERT_NE(SetCommState(handle, &marked), 0) << "SetCommState error " << GetLastError();

    // Reuses the open handle and configures it again.
    ASSERT_EQ(Open(), 0) << m_openReason.message();
    const DCB after = ReadDcb(handle);
    EXPECT_EQ(after.XonChar, 0x05);
    EXPECT_EQ(after.XoffChar, 0x06);
    EXPECT_EQ(after.EofChar, 0x07);
    EXPECT_EQ(after.BaudRate, 115200u);
}

// The unit answers only a frame that arrived intact, checksum included.
TEST_F(NormalUnit, OpenSessionRequestGetsTheUnitsAnswer) {
    ASSERT_EQ(Open(), 0) << m_openReason.message();
    std::error_code error;
    EXPECT_EQ(m_port.SendFrame(kOpenSessionRequest.data(), kRequestLength, error), 5);
    EXPECT_FALSE(error) << error.message();

    std::array<std::uint8_t, 5> answer{};
    ASSERT_EQ(m_port.ReadBytes(answer.data(), 5, error), 5u);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(answer, kUnitOpenSessionAnswer);
}

// With nothing sent the unit stays quiet, so each read runs into its total time-out,
// 3 ms per byte asked for plus 200 ms.
TEST_F(NormalUnit, ReadWithoutAnswerEndsAtTheTotalTimeout) {
    struct Case {
        std::uint32_t count;
        milliseconds earliest;
        milliseconds latest;
    };
    const Case cases[] = {
        {5, milliseconds(180), milliseconds(1000)},   // about 215 ms
        {200, milliseconds(700), milliseconds(2000)}, // about 800 ms
    };
    ASSERT_EQ(Open(), 0) << m_openReason.message();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "read of " << c.count << " bytes");
        const TimedRead read = ReadTimed(m_port, c.count);
        EXPECT_EQ(read.received, 0u);
        EXPECT_FALSE(read.error) << "a quiet unit is no failure: " << read.error.message();
        EXPECT_GE(read.elapsed, c.earliest);
        EXPECT_LE(read.elapsed, c.latest);
    }
}

// 3 of the 5 bytes arrive; the read hands them over once the line has been quiet for the
// interval time-out (about 200 ms), instead of waiting for the rest.
TEST_F(ShortAnswerUnit, PartialAnswerEndsAfterTheIntervalTimeout) {
    ASSERT_EQ(Open(), 0) << m_openReason.message();
    std::error_code sendError;
    m_port.SendFrame(kOpenSessionRequest.data(), kRequestLength, sendError);
    EXPECT_FALSE(sendError) << sendError.message();

    const TimedRead read = ReadTimed(m_port, 5);
    EXPECT_EQ(read.received, 3u);
    EXPECT_FALSE(read.error) << "a short answer is no failure: " << read.error.message();
    EXPECT_GE(read.elapsed, milliseconds(150));
    EXPECT_LE(read.elapsed, milliseconds(1000));
}

TEST_F(NormalUnit, SecondOpenOfAHeldPortFails) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "port busy case skipped: Wine does not enforce exclusive COM access";
    }
    ASSERT_EQ(Open(), 0) << m_openReason.message();

    CComPort second;
    std::error_code reason;
    EXPECT_EQ(second.Open(m_unitPath, reason), 1);
    EXPECT_EQ(second.m_hPort, kInvalidPortHandle);
    EXPECT_EQ(reason.value(), ERROR_ACCESS_DENIED) << reason.message();
}

TEST(WindowsPortOpen, MissingPortFailsWithTheSystemsReason) {
    CComPort port;
    std::error_code reason;
    EXPECT_EQ(port.Open(DevicePathForPort("VELTOR_NO_SUCH_PORT"), reason), 1);
    EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
    EXPECT_EQ(reason.category(), std::system_category());
    EXPECT_NE(reason.value(), 0);
}

} // namespace

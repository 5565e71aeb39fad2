// The time-out contract of a serial port, the Win32 rules the link is written against, held over
// every kind of far end: a pseudo-terminal, a raw TCP server and an RFC 2217 server. Each case
// sets time-outs far apart so that the wide timing windows still tell the rules apart.
#include "far_ends.h"
#include "link/link_error.h"
#include "open_port_test.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>
#include <type_traits>

namespace {
using namespace std::chrono_literals;

template <typename FarEnd> class SerialContract : public OpenPortTest {
  protected:
    SerialContract() : OpenPortTest(FarEnd::Serial()) {}

    void SetUp() override {
        end.Open(port);
        ASSERT_NE(port.m_hPort, kInvalidPortHandle);
    }

    FarEnd end;
};

using FarEnds = ::testing::Types<PtyFarEnd, RawSocketFarEnd, Rfc2217FarEnd>;

class FarEndNames {
  public:
    template <typename FarEnd> static std::string GetName(int) {
        if constexpr (std::is_same_v<FarEnd, PtyFarEnd>) {
            return "PseudoTerminal";
        } else if constexpr (std::is_same_v<FarEnd, RawSocketFarEnd>) {
            return "RawSocket";
        } else {
            return "Rfc2217";
        }
    }
};

TYPED_TEST_SUITE(SerialContract, FarEnds, FarEndNames);

TYPED_TEST(SerialContract, TheIntervalTimeoutEndsAReadOnceBytesStopComing) {
    this->UseTimeouts({.readInterByte = 100ms, .readConstant = 3000ms});
    this->end.Send({1, 2, 3});
    const auto read = this->Read(10);
    EXPECT_EQ(read.received, (Bytes{1, 2, 3}));
    EXPECT_FALSE(read.error) << "a short read is no failure";
    EXPECT_GE(read.ms, 60);
    EXPECT_LT(read.ms, 1500);
}

TYPED_TEST(SerialContract, TheIntervalTimerStartsOnlyWithTheFirstByte) {
    this->UseTimeouts({.readInterByte = 50ms, .readConstant = 500ms});
    const auto read = this->Read(5);
    EXPECT_EQ(read.received, Bytes{});
    EXPECT_GE(read.ms, 400);
    EXPECT_LT(read.ms, 2000);
}

TYPED_TEST(SerialContract, TheTotalTimeoutEndsAReadWhileBytesStillTrickleIn) {
    this->UseTimeouts({.readInterByte = 300ms, .readConstant = 400ms});
    std::jthread trickle([this](std::stop_token stop) {
        for (int i = 0; i < 60 && !stop.stop_requested(); ++i) {
            this->end.Send({0x55});
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto read = this->Read(100);
    trickle.request_stop();
    EXPECT_GE(read.received.size(), 2u);
    EXPECT_LT(read.received.size(), 100u);
    EXPECT_FALSE(read.error);
    EXPECT_GE(read.ms, 350);
    EXPECT_LT(read.ms, 1500);
}

TYPED_TEST(SerialContract, AReadWakesWhenItsLastByteArrivesInALaterPiece) {
    this->UseTimeouts({.readInterByte = 3000ms, .readConstant = 5000ms});
    std::jthread pieces([this] {
        for (const Bytes& piece : {Bytes{1, 2}, Bytes{3, 4, 5}, Bytes{6}}) {
            std::this_thread::sleep_for(30ms);
            this->end.Send(piece);
        }
    });
    const auto read = this->Read(6);
    EXPECT_EQ(read.received, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(read.error);
    EXPECT_LT(read.ms, 1500);
}

// The far end's silence and its disappearance both leave a read short; only the second is a
// failure, and it ends the read at once instead of at its total time-out.
TYPED_TEST(SerialContract, AReadFailsAtOnceOnlyWhenTheFarEndIsGone) {
    struct Case {
        const char* name;
        bool unplugged;
        long long earliestMs;
        long long latestMs;
    };
    const Case cases[] = {
        {"quiet line", false, 750, 5000},
        {"unplugged", true, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->UseTimeouts({.readInterByte = 100ms, .readConstant = 1000ms});
        if (c.unplugged) {
            this->end.Unplug();
        }
        const auto read = this->Read(5);
        EXPECT_EQ(read.received, Bytes{});
        EXPECT_EQ(IsPortLost(read.error), c.unplugged) << read.error.message();
        EXPECT_EQ(static_cast<bool>(read.error), c.unplugged);
        EXPECT_GE(read.ms, c.earliestMs);
        EXPECT_LT(read.ms, c.latestMs);
    }
}
} // namespace

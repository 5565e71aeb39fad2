// AnswerReader against a scripted line: each entry is what one burst of arrivals holds, and a
// read that asks for more than the burst ends short, as a read cut by the time-outs would.
#include "link/answer_reader.h"
#include "link/comport.h"
#include "link/link_error.h"
#include "link/remote_port_error.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace {

class ScriptedSerial final : public SerialApi {
  public:
    std::deque<Bytes> bursts; // what arrives, burst by burst
    // What every read reports once the bursts are used up; none for a line that stays quiet.
    std::error_code lineFailure;
    std::error_code purgeFailure;
    std::error_code writeFailure; // nothing is written when set
    std::vector<std::size_t> readsAskedFor;
    int inputPurges = 0;
    std::size_t unreadAtPurge = 0; // what each purge reports it dropped
    bool physicalLine = false;
    // How long each burst takes to arrive after the read for it begins; none: at once.
    std::deque<std::chrono::milliseconds> burstDelays;
    bool burstArrived = false; // the front burst's delay has passed

    PortHandle OpenPort(const std::string&, std::error_code&, const SerialNoteSink&) override {
        return 7;
    }
    std::error_code PurgePort(PortHandle) override { return {}; }
    std::error_code PurgeInput(PortHandle, std::size_t& discarded) override {
        ++inputPurges;
        discarded = unreadAtPurge;
        return purgeFailure;
    }
    bool HasPhysicalLine(PortHandle) override { return physicalLine; }
    std::error_code GetLineSettings(PortHandle, SerialLineSettings&) override { return {}; }
    std::error_code SetLineSettings(PortHandle, const SerialLineSettings&) override { return {}; }
    std::error_code GetTimeouts(PortHandle, SerialTimeouts&) override { return {}; }
    std::error_code SetTimeouts(PortHandle, const SerialTimeouts&) override { return {}; }
    std::size_t WritePort(PortHandle, const std::uint8_t*, std::size_t count,
                          std::error_code& error) override {
        error = writeFailure;
        return error ? 0 : count;
    }
    std::size_t ReadPort(PortHandle, std::uint8_t* buffer, std::size_t count,
                         std::error_code& error) override {
        readsAskedFor.push_back(count);
        error.clear();
        if (bursts.empty()) {
            error = lineFailure;
            return 0;
        }
        if (!burstArrived && !burstDelays.empty()) {
            std::this_thread::sleep_for(burstDelays.front());
            burstDelays.pop_front();
        }
        burstArrived = true;
        Bytes& burst = bursts.front();
        const std::size_t taken = std::min(count, burst.size());
        std::copy_n(burst.begin(), taken, buffer);
        burst.erase(burst.begin(), burst.begin() + static_cast<std::ptrdiff_t>(taken));
        if (burst.empty()) {
            bursts.pop_front();
            burstArrived = false;
        }
        return taken;
    }
    void ClosePort(PortHandle) override {}
};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes AsBytes(FrameBytes bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

const Bytes kBlockAck = {0x81, 0xF1, 0x77, 0x76, 0x5F};
const Bytes kOpenAnswer = {0x81, 0xF1, 0x77, 0xC5, 0xAE};

Bytes OnLine(FrameBytes request) {
    Bytes line(request.begin(), request.end());
    line.push_back(FrameChecksum(request));
    return line;
}

struct ReaderFixture : testing::Test {
    ScriptedSerial serial;
    CComPort port{serial};
    AnswerReader reader{port};

    void SetUp() override {
        std::error_code reason;
        ASSERT_EQ(port.Open("scripted", reason), 0) << reason.message();
    }
};

TEST_F(ReaderFixture, PurgesTheInputBeforeEveryRequest) {
    const int purgesAfterOpen = serial.inputPurges;
    reader.SendRequest(OpenSessionRequest());
    reader.SendRequest(TransferExitRequest());
    EXPECT_EQ(serial.inputPurges, purgesAfterOpen + 2);
}

TEST_F(ReaderFixture, PlainAnswerTakesOneRead) {
    serial.bursts = {kOpenAnswer};
    reader.SendRequest(OpenSessionRequest());
    EXPECT_EQ(AsBytes(reader.ReadAnswer(5)), kOpenAnswer);
    EXPECT_FALSE(reader.EchoDropped());
    EXPECT_EQ(serial.readsAskedFor, (std::vector<std::size_t>{5}));
}

// A 39-byte transfer-data frame comes back before its 5-byte acknowledgement: the first read
// of five holds only echo, so reading goes on until the echo is through.
TEST_F(ReaderFixture, EchoOfALongRequestIsDroppedWhole) {
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    const auto frame = TransferDataFrame(3, image);
    serial.bursts = {Join({OnLine(frame), kBlockAck})};
    reader.SendRequest(frame);
    EXPECT_EQ(AsBytes(reader.ReadAnswer(5)), kBlockAck);
    EXPECT_TRUE(reader.EchoDropped());
    EXPECT_EQ(serial.readsAskedFor, (std::vector<std::size_t>{5, 34, 5}));
}

TEST_F(ReaderFixture, EchoThenAnswerInOneBurstCompletesTheCount) {
    const auto request = IdentificationRequest();
    const Bytes answer = {0x8B, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00};
    serial.bursts = {Join({OnLine(request), answer})};
    reader.SendRequest(request);
    EXPECT_EQ(AsBytes(reader.ReadAnswer(15)), answer);
    EXPECT_EQ(serial.readsAskedFor, (std::vector<std::size_t>{15, 6}));
}

// A read of up to 200 bytes ends on the line's silence: the echo and the answer it holds are
// the whole exchange, and no second read follows.
TEST_F(ReaderFixture, ReadUntilSilenceAfterAnEcho) {
    const auto request = TransferExitRequest();
    const Bytes answer = {0x81, 0xF1, 0x77, 0x77, 0x60};
    serial.bursts = {Join({OnLine(request), answer})};
    reader.SendRequest(request);
    EXPECT_EQ(AsBytes(reader.ReadAnswer(200)), answer);
    EXPECT_EQ(serial.readsAskedFor, (std::vector<std::size_t>{200}));
}

// An acknowledgement split across the read time-out: the retry completes it instead of
// reading five fresh bytes.
TEST_F(ReaderFixture, BytesOfAShortReadAreKeptForTheNext) {
    serial.bursts = {{0x81, 0xF1, 0x77, 0x76}, {0x5F}};
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    reader.SendRequest(TransferDataFrame(0, image));
    EXPECT_EQ(reader.ReadAnswer(5).size(), 4u);
    EXPECT_FALSE(reader.LineError()) << "a read cut short by the time-outs is no failure";
    EXPECT_EQ(AsBytes(reader.ReadAnswer(5)), kBlockAck);
    EXPECT_EQ(serial.readsAskedFor, (std::vector<std::size_t>{5, 1}));
}

TEST_F(ReaderFixture, EchoCutShortIsFinishedOnTheNextRead) {
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    const auto frame = TransferDataFrame(0, image);
    const Bytes echo = OnLine(frame);
    serial.bursts = {Bytes(echo.begin(), echo.begin() + 20), Bytes(echo.begin() + 20, echo.end()),
                     kBlockAck};
    reader.SendRequest(frame);
    EXPECT_TRUE(reader.ReadAnswer(5).empty());
    EXPECT_EQ(AsBytes(reader.ReadAnswer(5)), kBlockAck);
}

TEST_F(ReaderFixture, ARefusalIsReadToItsEnd) {
    serial.bursts = {{0x83, 0xF1, 0x77, 0x7F, 0x36}, {0x31, 0x00}};
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    reader.SendRequest(TransferDataFrame(0, image));
    ASSERT_EQ(reader.ReadAnswer(5).size(), 5u);
    const auto refusal = reader.ReadRefusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->service, 0x36);
    EXPECT_EQ(refusal->reason, 0x31);
}

TEST_F(ReaderFixture, AnAcknowledgementIsNoRefusal) {
    serial.bursts = {kBlockAck};
    reader.SendRequest(OpenSessionRequest());
    reader.ReadAnswer(5);
    EXPECT_FALSE(reader.ReadRefusal());
    EXPECT_EQ(serial.readsAskedFor.size(), 1u);
}

// LineError() tells the first failure since the request, whichever step it came from, unless a
// lost port follows it; each request starts without one.
TEST_F(ReaderFixture, LineErrorIsTheFirstFailureSinceTheRequest) {
    const std::error_code failed = std::make_error_code(std::errc::io_error);
    const std::error_code unplugged = LinkError::PortLost;
    const std::error_code serverGone = RemotePortError::ConnectionLost;
    struct Case {
        const char* name;
        std::error_code purge;
        std::error_code write;
        std::error_code read;
        std::error_code expected;
    };
    const Case cases[] = {
        {"the read", {}, {}, failed, failed},
        {"the write, before the read", {}, unplugged, failed, unplugged},
        {"the purge, before the write", failed, {}, failed, failed},
        {"a lost port after another failure", failed, unplugged, unplugged, unplugged},
        {"a closed connection", {}, {}, serverGone, serverGone},
        {"none: the line stays quiet", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial.purgeFailure = c.purge;
        serial.writeFailure = c.write;
        serial.lineFailure = c.read;
        reader.SendRequest(OpenSessionRequest());
        EXPECT_TRUE(reader.ReadAnswer(5).empty());
        EXPECT_EQ(reader.LineError(), c.expected) << reader.LineError().message();
    }
}

// Bytes that came before the port went away stay the answer in hand; a lost port is not read
// again for the request, however often more is asked for, while another failure may pass.
TEST_F(ReaderFixture, ALostPortIsNotReadAgain) {
    struct Case {
        const char* name;
        std::error_code failure;
        std::size_t reads;
    };
    const Case cases[] = {
        {"adapter unplugged", LinkError::PortLost, 2},
        {"server closed the connection", RemotePortError::ConnectionLost, 2},
        {"a line error", std::make_error_code(std::errc::io_error), 4},
    };
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial.readsAskedFor.clear();
        serial.bursts = {{0x83, 0xF1, 0x77, 0x7F}}; // the start of a refusal
        serial.lineFailure = c.failure;
        reader.SendRequest(TransferDataFrame(0, image));
        EXPECT_EQ(reader.ReadAnswer(5).size(), 4u) << "short read";
        EXPECT_FALSE(reader.LineError());
        EXPECT_EQ(reader.ReadAnswer(5).size(), 4u) << "failed read";
        EXPECT_EQ(reader.LineError(), c.failure);
        EXPECT_EQ(reader.ReadAnswer(5).size(), 4u);
        EXPECT_FALSE(reader.ReadRefusal());
        EXPECT_EQ(reader.LineError(), c.failure);
        EXPECT_EQ(serial.readsAskedFor.size(), c.reads);
    }
}

// A write that reports the port lost leaves nothing to wait for.
TEST_F(ReaderFixture, NoReadFollowsAWriteToALostPort) {
    serial.writeFailure = LinkError::PortLost;
    reader.SendRequest(OpenSessionRequest());
    EXPECT_TRUE(reader.ReadAnswer(5).empty());
    EXPECT_TRUE(serial.readsAskedFor.empty());
    EXPECT_EQ(reader.LineError(), LinkError::PortLost);
}

// Bytes dropped unread by the purges before requests answered none of them: each is counted.
TEST_F(ReaderFixture, BytesThePurgeDropsAreCountedAsUnexpected) {
    serial.unreadAtPurge = 4;
    reader.SendRequest(OpenSessionRequest());
    reader.SendRequest(TransferExitRequest());
    EXPECT_EQ(reader.UnexpectedBytes(), 8u);
}

// On a line with a wire, an answer cannot arrive before the request has crossed it (a block
// request takes 3.4 ms at 115200 baud): bytes that come sooner are left over from an earlier
// exchange, such as an acknowledgement repeated late. They are dropped and counted, and the read
// goes on for the real answer. Where bytes arrive at once anyway (a pseudo-terminal, a server),
// nothing can be told from their timing. Each case follows the blocks that show the line behaves
// like a wire (their acknowledgements came after the crossing), so that acknowledgements exist
// that the line could repeat.
TEST_F(ReaderFixture, AnswerBytesBeforeTheRequestCanHaveCrossedTheWireAreNoAnswer) {
    using namespace std::chrono_literals;
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    const auto frame = TransferDataFrame(4, image);
    const Bytes kLateCopy = kBlockAck;
    struct Case {
        const char* name;
        bool physicalLine;
        std::deque<Bytes> bursts;
        std::deque<std::chrono::milliseconds> delays;
        Bytes answer;
        std::size_t unexpected;
    };
    const Case cases[] = {
        {"a copy at once, then the answer",
         true,
         {kLateCopy, kBlockAck},
         {0ms, 20ms},
         kBlockAck,
         5},
        {"a copy at once, then silence", true, {kLateCopy}, {0ms}, {}, 5},
        {"the answer after the crossing", true, {kBlockAck}, {20ms}, kBlockAck, 0},
        {"an echo at once is no answer either way",
         true,
         {OnLine(frame), kBlockAck},
         {0ms, 20ms},
         kBlockAck,
         0},
        {"an echo and a copy at once",
         true,
         {Join({OnLine(frame), kLateCopy}), kBlockAck},
         {0ms, 20ms},
         kBlockAck,
         5},
        {"no wire: the timing tells nothing", false, {kLateCopy}, {0ms}, kLateCopy, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSerial line;
        line.physicalLine = c.physicalLine;
        line.bursts = c.bursts;
        line.burstDelays = c.delays;
        for (int block = 0; block < AnswerReader::kAnswersThatShowAWire; ++block) {
            line.bursts.push_front(kBlockAck);
            line.burstDelays.push_front(5ms);
        }
        CComPort linePort{line};
        std::error_code reason;
        ASSERT_EQ(linePort.Open("scripted", reason), 0) << reason.message();
        AnswerReader lineReader{linePort};
        for (int block = 0; block < AnswerReader::kAnswersThatShowAWire; ++block) {
            lineReader.SendRequest(
                TransferDataFrame(static_cast<std::uint16_t>(10 + block), image));
            ASSERT_EQ(AsBytes(lineReader.ReadAnswer(kBlockAnswerLength)), kBlockAck);
        }
        lineReader.SendRequest(frame);
        EXPECT_EQ(AsBytes(lineReader.ReadAnswer(kBlockAnswerLength)), c.answer);
        EXPECT_EQ(lineReader.UnexpectedBytes(), c.unexpected);
        EXPECT_FALSE(lineReader.LineError());
    }
}

// Some lines deliver faster than their wire: a virtual machine's UART, a unit with native USB.
// Until a line has shown that it behaves like a wire (answers in a row after the crossing), a
// whole, intact early answer shows it is faster, unless the request before was left open. After
// that, an early answer shows it only when it cannot be a copy: of a kind no earlier exchange
// had, or the same answer that came early and alone to the same request before it was repeated.
// Such an answer is taken, and from then on timing tells nothing; anything less is dropped.
TEST_F(ReaderFixture, AnEarlyAnswerThatCannotBeACopyShowsALineFasterThanItsWire) {
    using namespace std::chrono_literals;
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    Bytes garbledAck = kBlockAck;
    garbledAck[4] ^= 0x01;
    struct Arrival {
        Bytes bytes; // none: a read that ends with nothing
        std::chrono::milliseconds delay;
    };
    struct Exchange {
        int block; // -1: the open-session request, -2: the transfer exit
        std::vector<Arrival> arrivals;
        Bytes answer;
    };
    struct Case {
        const char* name;
        bool afterWireShown; // the case follows blocks that show the line behaves like a wire
        std::vector<Exchange> exchanges;
        std::size_t unexpected;
    };
    const Bytes kExitAnswer = {0x81, 0xF1, 0x77, 0x77, 0x60};
    const Arrival kOpened{kOpenAnswer, 20ms};
    const Arrival kAckAtOnce{kBlockAck, 0ms};
    const Arrival kAckAfterCrossing{kBlockAck, 20ms};
    const Arrival kSilence{{}, 0ms};
    const Case cases[] = {
        {"the first acknowledgement at once",
         false,
         {{-1, {kOpened}, kOpenAnswer}, {0, {kAckAtOnce}, kBlockAck}, {1, {kAckAtOnce}, kBlockAck}},
         0},
        {"a later acknowledgement at once before the line showed a wire",
         false,
         {{-1, {kOpened}, kOpenAnswer},
          {0, {kAckAfterCrossing}, kBlockAck},
          {1, {kAckAtOnce}, kBlockAck},
          {2, {kAckAtOnce}, kBlockAck}},
         0},
        {"right after an unanswered request nothing is learnt",
         false,
         {{-1, {kSilence}, {}}, {0, {kAckAtOnce, kAckAfterCrossing}, kBlockAck}},
         5},
        {"a garbled frame at once proves nothing",
         false,
         {{-1, {kOpened}, kOpenAnswer},
          {0, {{garbledAck, 0ms}, kAckAfterCrossing}, kBlockAck},
          {1, {kAckAtOnce}, kBlockAck}},
         5},
        {"after the wire showed, an answer of a new kind at once",
         true,
         {{-2, {{kExitAnswer, 0ms}}, kExitAnswer}},
         0},
        {"after the wire showed, the same answer at once to the repeated request",
         true,
         {{1, {kAckAtOnce, kSilence}, {}},
          {1, {kAckAtOnce}, kBlockAck},
          {2, {kAckAtOnce}, kBlockAck}},
         5},
        {"after the wire showed, a copy, then the real answer to the repeated request",
         true,
         {{1, {kAckAtOnce, kSilence}, {}},
          {1, {kAckAfterCrossing}, kBlockAck},
          {2, {kAckAtOnce, kSilence}, {}}},
         10},
        {"after the wire showed, the same answer at once to another request",
         true,
         {{1, {kAckAtOnce, kSilence}, {}}, {2, {kAckAtOnce, kSilence}, {}}},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Exchange> exchanges;
        if (c.afterWireShown) {
            exchanges.push_back({-1, {kOpened}, kOpenAnswer});
            for (int block = 0; block < AnswerReader::kAnswersThatShowAWire; ++block) {
                exchanges.push_back({100 + block, {{kBlockAck, 5ms}}, kBlockAck});
            }
        }
        exchanges.insert(exchanges.end(), c.exchanges.begin(), c.exchanges.end());
        ScriptedSerial line;
        line.physicalLine = true;
        for (const Exchange& exchange : exchanges) {
            for (const Arrival& arrival : exchange.arrivals) {
                line.bursts.push_back(arrival.bytes);
                line.burstDelays.push_back(arrival.delay);
            }
        }
        CComPort linePort{line};
        std::error_code reason;
        ASSERT_EQ(linePort.Open("scripted", reason), 0) << reason.message();
        AnswerReader lineReader{linePort};
        for (const Exchange& exchange : exchanges) {
            SCOPED_TRACE(exchange.block);
            if (exchange.block == -1) {
                lineReader.SendRequest(OpenSessionRequest());
            } else if (exchange.block == -2) {
                lineReader.SendRequest(TransferExitRequest());
            } else {
                lineReader.SendRequest(
                    TransferDataFrame(static_cast<std::uint16_t>(exchange.block), image));
            }
            EXPECT_EQ(AsBytes(lineReader.ReadAnswer(
                          exchange.answer.empty() ? kBlockAnswerLength : exchange.answer.size())),
                      exchange.answer);
        }
        EXPECT_EQ(lineReader.UnexpectedBytes(), c.unexpected);
    }
}
} // namespace

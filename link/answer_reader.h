// One exchange with the unit: the input is purged, the request written, and its answer read.
// An echo of the request (single-wire interfaces return every byte sent) is dropped whole,
// however many reads it takes, and bytes of an answer that arrived in an earlier, short read
// are kept for the next one. Bytes that carry the request's own addresses are an echo; once a
// line has echoed, every request's echo is waited for, and an echo that differs from the
// request in any byte is a transmission error that leaves the request unanswered; so is an
// answer that is no whole frame (ReadWholeAnswer).
//
// Bytes that answer nothing are counted: those the purge before a request drops, and, on a line
// with a wire, answer bytes that arrive before the request can have crossed it. Such early bytes
// can only be left over from an earlier exchange (an answer repeated late, say), so they are
// dropped and the read goes on for the real answer. A line may still deliver faster than its
// wire (a virtual machine's UART, a unit with native USB behind a serial driver), and such a
// line's answers are late now and then, when the machine is busy. So a line has to show that it
// behaves like a wire first: kAnswersThatShowAWire answers in a row after the crossing. Until
// then, unless the exchange before was left open, a whole, intact early answer is the line showing
// that it delivers faster than its wire. Afterwards an early answer still shows that when it
// cannot be a copy: no answer of its kind has come before, or the same answer came early, alone,
// to the same request before, which was then repeated after a purge and a pause. Such an answer
// is taken, and from then on this reader judges nothing by timing. Every decision is remarked on
// the port for the trace.
#pragma once

#include "link/frame.h"

#include <array>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

class CComPort;

// The longest a unit that asks for more time is followed for one request, from its first such
// answer: six times the longest wait after one such answer.
constexpr std::chrono::milliseconds kResponsePendingBound = std::chrono::seconds(30);

// How long a unit that asks for more time (a negative answer with reason 0x78, response
// pending) is waited for, on which clock, and what cuts the wait short.
struct PendingWait {
    using Clock = std::chrono::steady_clock;
    // From the unit's first such answer to a request; past it the unit kept asking too long.
    std::chrono::milliseconds bound = kResponsePendingBound;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<bool()> stop;      // true: the wait ends at once, without an answer
    std::function<void()> onPending; // told of each such answer
};

class AnswerReader {
  public:
    explicit AnswerReader(CComPort& port) : m_port(port) {}

    // Purges the input, sends the request (without its checksum) with SendFrame and starts a
    // fresh answer. Returns what SendFrame returned.
    int SendRequest(FrameBytes request);

    // The first failure of the line since the request (purge, write or read), or a lost port
    // that came after it; none when all went well. A read that merely ended short is no
    // failure.
    std::error_code LineError() const { return m_lineError; }

    // Reads until count answer bytes are in hand or a read ends short on the port's time-outs,
    // as one read of count bytes would; an echo costs the reads it needs on top. Returns the
    // answer bytes in hand, which may be more than count when they arrived with the echo.
    FrameBytes ReadAnswer(std::size_t count);

    // Reads as ReadAnswer does, and while what came is a whole response-pending answer to the
    // request, drops it, tells wait.onPending and reads on: up to kPendingWait after each such
    // answer, and up to wait.bound after the first. Past the bound the answer is empty and
    // LineError() is LinkError::UnitKeptAskingForTime; a stop ends the wait (Stopped()). A frame
    // whose format byte announces more than count bytes is read to its end.
    FrameBytes ReadFinalAnswer(std::size_t count, const PendingWait& wait);
    static constexpr std::chrono::seconds kPendingWait{5};

    // Reads as ReadFinalAnswer does, and checks what came as one whole frame (FrameFault()):
    // an echo, a length that its format byte does not announce or a wrong checksum is a
    // transmission error, noted as LineError(), which leaves the request unanswered (the answer
    // empty). An answer still shorter than count and than its frame is returned as it is, for a
    // later read to complete.
    FrameBytes ReadWholeAnswer(std::size_t count, const PendingWait& wait);
    // What is wrong with the answer in hand as a whole frame from the unit; none when nothing
    // is in hand.
    std::error_code FrameFault() const;
    // The latest wait for a busy unit ended on a stop.
    bool Stopped() const { return m_stopped; }

    // When the answer in hand is a refusal (answer code 0x7F): reads the rest of it, as long as
    // its format byte says, and returns the refused service and reason.
    std::optional<NegativeAnswer> ReadRefusal();

    // The answer in hand; empty after a garbled echo.
    FrameBytes Answer() const;
    bool EchoDropped() const { return m_echo == Echo::Yes; }

    // Received bytes that answered nothing, since this reader began.
    std::size_t UnexpectedBytes() const { return m_unexpectedBytes; }

  private:
    enum class Echo { Undecided, Yes, No };
    void Decide();
    // One read of up to count bytes onto the end of what arrived; true when all came.
    bool ReadMore(std::size_t count);
    std::size_t AnswerStart() const;
    // Drops the answer bytes that arrived before the request can have crossed the line, unless
    // they prove the line faster than its wire.
    void DropEarlyBytes();
    // Whether the early bytes at start are a whole, intact answer that cannot be a copy of an
    // earlier one.
    bool EarlyAnswerCannotBeACopy(std::size_t start) const;
    // Notes what the exchange that just ended leaves behind: the kind of answer it had, or that
    // it ended without a whole answer, whose bytes may still come.
    void CloseExchange();
    std::chrono::nanoseconds SinceRequest() const;

    void NoteLineError(const std::error_code& error);
    // Takes the whole frame at the start of the answer off it.
    void DropAnswerFrame();
    // Once count bytes are in hand, reads the rest of a frame that announces more.
    void CompleteLeadingFrame(std::size_t count);
    // After a transmission error, nothing more is read for the request.
    void SpoilAnswer(const std::error_code& reason);
    FrameBytes Request() const { return FrameBytes(m_request.data(), m_requestLength); }

    CComPort& m_port;
    std::error_code m_lineError;
    // The request as it went on the line, checksum included.
    std::array<std::uint8_t, 256> m_request{};
    std::size_t m_requestLength = 0;
    // Everything read since the request, echo included.
    std::array<std::uint8_t, 512> m_received{};
    std::size_t m_receivedLength = 0;
    Echo m_echo = Echo::Undecided;
    bool m_lineEchoes = false; // seen for an earlier request of this reader
    bool m_echoGarbled = false;
    bool m_answerSpoilt = false; // a transmission error: no answer to the request
    bool m_stopped = false;
    // Before this, no answer byte can have arrived: the request is still crossing the wire.
    // None on lines without a wire.
    std::optional<std::chrono::steady_clock::time_point> m_earliestAnswer;
    std::size_t m_earlyBytes = 0; // the first bytes of m_received, read before m_earliestAnswer
    std::chrono::steady_clock::time_point m_requestSentAt{};
    std::chrono::nanoseconds m_requestCrossing{};
    // Shown by an early answer that was no copy: from then on, arrival times tell nothing.
    bool m_fasterThanWire = false;
    bool m_exchangeLeftOpen = false;          // a request since the last whole answer had none
    std::bitset<256> m_answerCodesHad;        // the answer codes of earlier exchanges' answers
    bool m_requestSent = false;               // a request was sent and its exchange not closed
    std::vector<std::uint8_t> m_droppedEarly; // the early bytes this exchange dropped last
    // The request of the exchange just closed and the early bytes dropped in it, when they were
    // all it had.
    std::vector<std::uint8_t> m_requestDroppedAlone;
    std::vector<std::uint8_t> m_answerDroppedAlone;
    int m_answersAfterCrossing = 0; // in a row, on a line whose timing is judged
    bool m_wireShown = false;       // kAnswersThatShowAWire of them came
    bool m_droppedThisExchange = false;

  public:
    static constexpr int kAnswersThatShowAWire = 8;
    std::size_t m_unexpectedBytes = 0;
};

// One exchange with the unit: the input is purged, the request written, and its answer read.
// An echo of the request (single-wire interfaces return every byte sent) is dropped whole,
// however many reads it takes, and bytes of an answer that arrived in an earlier, short read
// are kept for the next one. Bytes that carry the request's own addresses are an echo; once a
// line has echoed, every request's echo is waited for, and an echo that differs from the
// request in any byte is a transmission error that leaves the request unanswered.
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

    // Reads as ReadAnswer does, and while what came is a response-pending answer (answer code
    // 0x7F, reason 0x78: the unit is busy with the request), drops it, calls onPending and waits
    // up to kPendingWait for the final answer.
    FrameBytes ReadFinalAnswer(std::size_t count, const std::function<void()>& onPending);
    static constexpr std::chrono::seconds kPendingWait{5};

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

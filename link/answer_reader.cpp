/*
 * Runs request and answer exchanges over a CComPort, gathering incoming bytes in one buffer and
 * handing out views of the part behind the echo. SendRequest files the outcome of the preceding
 * exchange and resets the per-request state, so it has to come before the reads. Those go down to
 * ReadMore, which appends bytes, has Decide judge the echo and then lets DropEarlyBytes remove
 * what came too soon. ReadFinalAnswer and ReadWholeAnswer add the wait for a busy unit and the
 * frame check. What is learnt about the line outlives a single request.
 */
#include "link/answer_reader.h"

#include "link/comport.h"
#include "link/link_error.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {
// 8N1: a start bit, eight data bits and a stop bit per byte.
constexpr std::uint64_t kBitsPerByte = 10;

// How long count bytes take on the wire at baud; none when the baud rate is not known.
std::optional<std::chrono::nanoseconds> WireTime(std::size_t count, std::uint32_t baud) {
    if (baud == 0) {
        return std::nullopt;
    }
    // The 64-bit product is formed before the division, which rounds down: 6 bytes at 115200 baud
    // give 60,000,000,000 / 115200 = 520833 ns, about 0.52 ms.
    return std::chrono::nanoseconds(count * kBitsPerByte * 1'000'000'000 / baud);
}

// "3.39 ms"
std::string Milliseconds(std::chrono::nanoseconds time) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.2f ms",
                  std::chrono::duration<double, std::milli>(time).count());
    return text.data();
}
} // namespace

int AnswerReader::SendRequest(FrameBytes request) {
    // Has to run before the resets below: it judges the old exchange by the buffer, echo state and
    // request still in place. With m_receivedLength already zero, an answered exchange would be
    // filed as left open.
    CloseExchange();
    m_lineError.clear();
    std::size_t discarded = 0;
    NoteLineError(m_port.PurgeInput(discarded));
    m_unexpectedBytes += discarded;
    m_receivedLength = 0;
    m_earlyBytes = 0;
    m_echo = Echo::Undecided;
    m_echoGarbled = false;
    m_answerSpoilt = false;
    m_stopped = false;
    // One slot stays free for the checksum, so at most 255 request bytes are kept here. SendFrame
    // gets the full request and refuses a longer one by itself.
    m_requestLength = std::min(request.size(), m_request.size() - 1);
    std::copy_n(request.begin(), m_requestLength, m_request.begin());
    m_request[m_requestLength] = FrameChecksum(FrameBytes(m_request.data(), m_requestLength));
    ++m_requestLength;
    m_earliestAnswer.reset();
    if (!m_fasterThanWire && m_port.HasPhysicalLine()) {
        if (const auto crossing = WireTime(m_requestLength, m_port.m_dcb.BaudRate)) {
            // The clock is read before the write, which keeps m_earliestAnswer a lower bound. Read
            // after a write that blocks, it would set the limit too late and genuine answers could
            // count as early.
            m_requestSentAt = std::chrono::steady_clock::now();
            m_requestCrossing = *crossing;
            m_earliestAnswer = m_requestSentAt + *crossing;
        }
    }
    std::error_code writeError;
    const int sent = m_port.SendFrame(request.data(), static_cast<int>(request.size()), writeError);
    NoteLineError(writeError);
    // Set even when the write failed, so that CloseExchange files the attempt as left open if no
    // answer follows.
    m_requestSent = true;
    return sent;
}

void AnswerReader::CloseExchange() {
    if (!m_requestSent) {
        return;
    }
    m_requestSent = false;
    const FrameBytes answer = Answer();
    m_requestDroppedAlone.clear();
    m_answerDroppedAlone.clear();
    // The size test comes first because it makes the format and service bytes readable. A spoilt
    // or garbled answer is empty here and takes the other branch.
    if (answer.size() > kServiceOffset &&
        answer.size() >= FrameLengthFromFormat(answer[kFormatOffset])) {
        m_answerCodesHad.set(answer[kServiceOffset]);
        // A request left open earlier had its pauses and this whole exchange to be answered.
        m_exchangeLeftOpen = false;
        // The increment stands last so that it runs only for an exchange whose timing was judged
        // and that dropped nothing. DropEarlyBytes sets the count back to zero.
        if (m_earliestAnswer && !m_droppedThisExchange && !m_wireShown &&
            ++m_answersAfterCrossing == kAnswersThatShowAWire) {
            m_wireShown = true;
            m_port.Remark(std::to_string(kAnswersThatShowAWire) +
                          " answers in a row came after their request can have crossed the "
                          "wire: this line behaves like a wire, so answer bytes that come sooner "
                          "are dropped from now on");
        }
    } else {
        m_exchangeLeftOpen = true;
        // Remembers request and dropped bytes as a pair when nothing else is in hand. If the same
        // request then brings the same early answer, EarlyAnswerCannotBeACopy accepts it.
        if (answer.empty() && !m_droppedEarly.empty()) {
            m_requestDroppedAlone.assign(m_request.begin(), m_request.begin() + m_requestLength);
            m_answerDroppedAlone = m_droppedEarly;
        }
    }
    m_droppedEarly.clear();
    m_droppedThisExchange = false;
}

// The first failure is kept, unless a lost port follows it: that one decides what comes next.
void AnswerReader::NoteLineError(const std::error_code& error) {
    // An empty error changes nothing, so callers pass results on unchecked. A garbled echo
    // followed by a lost port ends as the lost port; a lost port followed by a wrong checksum
    // stays the lost port.
    if (error && (!m_lineError || (IsPortLost(error) && !IsPortLost(m_lineError)))) {
        m_lineError = error;
    }
}

FrameBytes AnswerReader::ReadAnswer(std::size_t count) {
    // On a line known to echo, this settles the echo before a byte is read, so the first read
    // already asks for the echo's full length.
    Decide();
    for (;;) {
        std::size_t wanted = 0;
        if (m_echo == Echo::Yes && m_receivedLength < m_requestLength) {
            wanted = m_requestLength - m_receivedLength; // the rest of the echo first
        } else if (Answer().size() < count) {
            wanted = count - Answer().size();
        }
        // ReadMore still reports success when its bytes were then dropped as early, so the loop
        // goes round and asks for them again. A short read ends it.
        if (wanted == 0 || !ReadMore(wanted)) {
            return Answer();
        }
    }
}

FrameBytes AnswerReader::ReadFinalAnswer(std::size_t count, const PendingWait& wait) {
    m_stopped = false;
    ReadAnswer(count);
    // The pending test needs the complete frame, which may be longer than count.
    CompleteLeadingFrame(count);
    std::optional<PendingWait::Clock::time_point> giveUpAt;
    while (BeginsWithResponsePending(Answer(), m_request[kServiceOffset])) {
        if (wait.onPending) {
            wait.onPending();
        }
        DropAnswerFrame();
        const auto now = wait.now();
        if (!giveUpAt) {
            // The limit is fixed at the first pending answer and later ones do not move it. With a
            // bound of 30 s, a pending answer at 27 s is followed until 30 s, not 32 s, because
            // nextBy takes the earlier time.
            giveUpAt = now + wait.bound;
        } else if (now >= *giveUpAt) {
            SpoilAnswer(LinkError::UnitKeptAskingForTime);
            return {};
        }
        const auto nextBy = std::min<PendingWait::Clock::time_point>(now + kPendingWait, *giveUpAt);
        // Each ReadAnswer returns on the port's time-outs, so stop and the clock are looked at
        // between reads. Bytes that already followed the dropped frame skip this wait.
        while (Answer().empty() && !IsPortLost(m_lineError) && !m_echoGarbled && !m_answerSpoilt) {
            if (wait.stop && wait.stop()) {
                m_stopped = true;
                return {};
            }
            if (wait.now() >= nextBy) {
                break;
            }
            ReadAnswer(count);
        }
        // Silence up to nextBy returns an empty answer without adding an error; only reaching
        // giveUpAt spoils it. A lost port noted before stays the reported error.
        if (Answer().empty()) {
            if (wait.now() >= *giveUpAt) {
                SpoilAnswer(LinkError::UnitKeptAskingForTime);
            }
            return Answer();
        }
        // The wait ends on the first bytes, possibly fewer than count, so the rest is fetched
        // before the loop tests for another pending answer.
        ReadAnswer(count);
        CompleteLeadingFrame(count);
    }
    return Answer();
}

FrameBytes AnswerReader::ReadWholeAnswer(std::size_t count, const PendingWait& wait) {
    const FrameBytes answer = ReadFinalAnswer(count, wait);
    if (answer.empty()) {
        return answer;
    }
    const bool frameAnnounced = IsFrameFormat(answer[kFormatOffset]);
    // A frame complete by its own format byte goes on to the check even below count: with count 10
    // and an announced length of 5, five bytes are checked and four are returned as short.
    if (answer.size() < count &&
        (!frameAnnounced || answer.size() < FrameLengthFromFormat(answer[kFormatOffset]))) {
        return answer; // short: a later read may bring the rest
    }
    const std::error_code fault = FrameFault();
    // A frame that is not from the unit stays in hand without an error; a caller learns of it
    // through FrameFault.
    if (fault && fault != LinkError::AnswerNotFromUnit) {
        SpoilAnswer(fault);
    }
    return Answer();
}

std::error_code AnswerReader::FrameFault() const {
    const FrameBytes answer = Answer();
    if (answer.empty()) {
        return {};
    }
    switch (CheckAnswerFrame(answer, Request())) {
    case AnswerFault::None:
        return {};
    case AnswerFault::RequestEcho:
        return LinkError::EchoGarbled;
    case AnswerFault::LengthMismatch:
        return LinkError::AnswerLengthWrong;
    case AnswerFault::ChecksumWrong:
        return LinkError::AnswerChecksumWrong;
    case AnswerFault::NotFromUnit:
        return LinkError::AnswerNotFromUnit;
    }
    return {};
}

void AnswerReader::CompleteLeadingFrame(std::size_t count) {
    const FrameBytes answer = Answer();
    // Fewer than count bytes means the read already ended short, so no further time is spent
    // waiting here.
    if (answer.size() < count || !IsFrameFormat(answer[kFormatOffset])) {
        return;
    }
    const std::size_t length = FrameLengthFromFormat(answer[kFormatOffset]);
    if (answer.size() < length) {
        ReadMore(length - answer.size());
    }
}

void AnswerReader::SpoilAnswer(const std::error_code& reason) {
    NoteLineError(reason);
    // From here until the next SendRequest, Answer returns nothing and ReadMore refuses to read.
    m_answerSpoilt = true;
}

void AnswerReader::DropAnswerFrame() {
    const std::size_t start = AnswerStart();
    if (m_echoGarbled || start >= m_receivedLength) {
        return;
    }
    // Clamped to what has arrived, so a frame announcing more than is in hand cannot push the copy
    // past the received bytes.
    const std::size_t length = std::min(FrameLengthFromFormat(m_received[start + kFormatOffset]),
                                        m_receivedLength - start);
    // Moves later bytes down onto the dropped frame. The echo in front stays, since AnswerStart
    // still counts it.
    std::copy(m_received.begin() + static_cast<std::ptrdiff_t>(start + length),
              m_received.begin() + static_cast<std::ptrdiff_t>(m_receivedLength),
              m_received.begin() + static_cast<std::ptrdiff_t>(start));
    m_receivedLength -= length;
}

std::optional<NegativeAnswer> AnswerReader::ReadRefusal() {
    const FrameBytes answer = Answer();
    if (answer.size() <= kServiceOffset || answer[kServiceOffset] != kNegativeAnswerCode) {
        return std::nullopt;
    }
    const std::size_t frameLength = FrameLengthFromFormat(answer[kFormatOffset]);
    if (answer.size() < frameLength) {
        ReadMore(frameLength - answer.size());
    }
    // Answer is called again because the earlier view keeps its old length after ReadMore. If the
    // rest did not come, the parser gets the shorter bytes.
    return ParseNegativeAnswer(Answer());
}

FrameBytes AnswerReader::Answer() const {
    if (m_echoGarbled || m_answerSpoilt) {
        return {};
    }
    const std::size_t start = AnswerStart();
    // A view into m_received, not a copy: later reads, drops and requests change the bytes under
    // it.
    return FrameBytes(m_received.data() + start, m_receivedLength - start);
}

void AnswerReader::Decide() {
    const FrameBytes received(m_received.data(), m_receivedLength);
    if (m_echo == Echo::Undecided) {
        if (m_lineEchoes || CarriesRequestAddresses(received)) {
            m_echo = Echo::Yes;
            m_lineEchoes = true;
        } else if (received.size() > kSourceOffset) {
            m_echo = Echo::No;
        }
    }
    // The comparison waits for the echo's full length, so a partly received echo is not taken for
    // a garbled one.
    if (m_echo == Echo::Yes && !m_echoGarbled && m_receivedLength >= m_requestLength &&
        !BeginsWithEcho(received.first(m_requestLength),
                        FrameBytes(m_request.data(), m_requestLength))) {
        m_echoGarbled = true;
        NoteLineError(LinkError::EchoGarbled);
    }
}

bool AnswerReader::ReadMore(std::size_t count) {
    // Asks for no more than the free room; a full buffer makes count zero and ends the callers'
    // reading.
    count = std::min(count, m_received.size() - m_receivedLength);
    // A port that is gone cannot bring the rest, and after a garbled echo nothing that follows
    // can be trusted: waiting would only repeat the failure.
    if (count == 0 || IsPortLost(m_lineError) || m_echoGarbled || m_answerSpoilt) {
        return false;
    }
    std::error_code readError;
    const std::uint32_t got = m_port.ReadBytes(m_received.data() + m_receivedLength,
                                               static_cast<std::uint32_t>(count), readError);
    NoteLineError(readError);
    m_receivedLength += got;
    // The clock is read after the bytes are in, so if it is still too soon, the whole buffer
    // arrived early. A read that returns later marks nothing, even if some of its bytes came
    // sooner.
    if (m_earliestAnswer && std::chrono::steady_clock::now() < *m_earliestAnswer) {
        m_earlyBytes = m_receivedLength;
    }
    // The echo is judged first because DropEarlyBytes needs to know where the answer starts.
    Decide();
    DropEarlyBytes();
    return got == count && !readError;
}

void AnswerReader::DropEarlyBytes() {
    // Until the echo is decided, early bytes may still be the start of an echo.
    if (m_echo == Echo::Undecided || m_echoGarbled) {
        return;
    }
    const std::size_t start = AnswerStart();
    // Early bytes that lie within the echo are expected, as an echo comes back while the request
    // is still going out.
    if (m_earlyBytes <= start) {
        return;
    }
    if (EarlyAnswerCannotBeACopy(start)) {
        // Holds for the life of this reader: SendRequest sets no earliest time any more. The
        // accepted bytes stay in the buffer as the answer.
        m_fasterThanWire = true;
        m_earliestAnswer.reset();
        m_earlyBytes = 0;
        m_port.Remark("a whole answer came " + Milliseconds(SinceRequest()) +
                      " after the request, before the request can have crossed the wire (" +
                      Milliseconds(m_requestCrossing) +
                      "), and nothing shows that it is a copy of an earlier one: this line "
                      "delivers faster than its wire, so answers are taken whenever they come "
                      "from now on");
        return;
    }
    const std::size_t early = m_earlyBytes - start;
    m_droppedThisExchange = true;
    m_answersAfterCrossing = 0;
    m_droppedEarly.assign(m_received.begin() + static_cast<std::ptrdiff_t>(start),
                          m_received.begin() + static_cast<std::ptrdiff_t>(m_earlyBytes));
    m_port.Remark(std::to_string(early) + " answer bytes came " + Milliseconds(SinceRequest()) +
                  " after the request, before the request can have crossed the wire (" +
                  Milliseconds(m_requestCrossing) +
                  "): left over from an earlier exchange, they were dropped and the read goes on");
    // Closes the gap. With no echo, one early byte and four later ones: start is 0, early is 1,
    // the four move to the front and m_receivedLength falls from 5 to 4.
    std::copy(m_received.begin() + static_cast<std::ptrdiff_t>(m_earlyBytes),
              m_received.begin() + static_cast<std::ptrdiff_t>(m_receivedLength),
              m_received.begin() + static_cast<std::ptrdiff_t>(start));
    m_receivedLength -= early;
    // Without this, the bytes just moved down would count as early on the next call and be dropped
    // too.
    m_earlyBytes = start;
    m_unexpectedBytes += early;
    if (m_receivedLength == 0 && !m_lineEchoes) {
        m_echo = Echo::Undecided; // nothing real has come yet to tell whether the line echoes
    }
}

bool AnswerReader::EarlyAnswerCannotBeACopy(std::size_t start) const {
    if (m_earlyBytes - start <= kServiceOffset) {
        return false;
    }
    const FrameBytes early(m_received.data() + start, m_earlyBytes - start);
    const std::size_t length = FrameLengthFromFormat(early[kFormatOffset]);
    // The length test comes first, as the checksum is read at length - 1.
    if (early.size() < length || early[kTargetOffset] != TESTER_ADDRESS ||
        early[kSourceOffset] != TARGET_ADDRESS ||
        FrameChecksum(early.first(length - 1)) != early[length - 1]) {
        return false;
    }
    const FrameBytes answer = early.first(length);
    const FrameBytes request(m_request.data(), m_requestLength);
    // A remembered answer shorter than this one compares unequal, because the cut to length cannot
    // make it longer.
    const bool sameAsBefore =
        std::ranges::equal(request, m_requestDroppedAlone) &&
        std::ranges::equal(
            answer,
            FrameBytes(m_answerDroppedAlone).first(std::min(length, m_answerDroppedAlone.size())));
    // An exchange whose answer was dropped alone is filed as left open, which rules out the second
    // condition. The first lets a repeat through: the same request sent again with the same early
    // answer is accepted.
    return sameAsBefore ||
           (!m_exchangeLeftOpen && (!m_wireShown || !m_answerCodesHad.test(early[kServiceOffset])));
}

std::chrono::nanoseconds AnswerReader::SinceRequest() const {
    // Means something only when SendRequest set m_requestSentAt for this request; DropEarlyBytes
    // gets here only with early bytes, which need that time.
    return std::chrono::steady_clock::now() - m_requestSentAt;
}

std::size_t AnswerReader::AnswerStart() const {
    // While the echo is incomplete, this is the end of the received bytes, so the answer is empty:
    // 4 of 6 echo bytes give a start of 4.
    return m_echo == Echo::Yes ? std::min(m_requestLength, m_receivedLength) : 0;
}

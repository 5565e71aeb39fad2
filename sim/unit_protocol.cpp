#include "sim/unit_protocol.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {
// These lengths count the service byte, so a request made of nothing else has length 1.
constexpr std::size_t kOpenSessionDataLength = 1;
constexpr std::size_t kTransferDataDataLength = 3 + BLOCK_SIZE;
constexpr std::size_t kTransferExitDataLength = 1;
constexpr std::size_t kIdentificationDataLength = 2;
constexpr std::size_t kBytesShown = 16; // enough to recognise a frame in an error text

// format may hold only conversions for unsigned, two at most; a second value it does not use is
// ignored.
std::string Describe(const char* format, unsigned first, unsigned second = 0) {
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), format, first, second);
    return text.data();
}

constexpr std::uint8_t Accepted(std::uint8_t service) {
    return static_cast<std::uint8_t>(service + kPositiveAnswerOffset);
}

// Checks the data length of a known request; records the fault and returns false if it is off.
bool HasDataLength(FrameBytes frame, std::size_t expected, const char* name,
                   VirtualUnitReport& report) {
    // The frame must have at least kFrameOverhead bytes, or this unsigned subtraction wraps to a
    // huge length.
    const std::size_t dataLength = frame.size() - kFrameOverhead;
    if (dataLength == expected) {
        return true;
    }
    report.RecordError(
        std::string(name) +
        Describe(" with %u data bytes instead of %u: ", static_cast<unsigned>(dataLength),
                 static_cast<unsigned>(expected)) +
        HexDump(frame, kBytesShown));
    return false;
}
} // namespace

UnitAnswer UnitProtocol::Receive(FrameBytes frame, VirtualUnitReport& report) {
    // Recorded before any check, so a frame with a bad checksum is counted and kept too.
    report.RecordFrame(frame);
    const std::uint8_t checksum = FrameChecksum(frame.first(frame.size() - 1));
    if (frame.back() != checksum) {
        report.RecordError(
            Describe("checksum 0x%02X instead of 0x%02X in frame: ", frame.back(), checksum) +
            HexDump(frame, kBytesShown));
        return {};
    }
    // Stays empty, with length 0, when the data length is wrong. The handlers rely on that check
    // when they index into the frame.
    UnitAnswer answer;
    switch (frame[kServiceOffset]) {
    case kServiceOpenSession:
        if (HasDataLength(frame, kOpenSessionDataLength, "open-session request", report)) {
            answer = OpenSession(report);
        }
        break;
    case kServiceTransferData:
        if (HasDataLength(frame, kTransferDataDataLength, "transfer-data frame", report)) {
            answer = TransferData(frame, report);
        }
        break;
    case kServiceTransferExit:
        if (HasDataLength(frame, kTransferExitDataLength, "transfer-exit request", report)) {
            answer = TransferExit(report);
        }
        break;
    case kServiceIdentification:
        if (HasDataLength(frame, kIdentificationDataLength, "identification request", report)) {
            answer = Identification(frame, report);
        }
        break;
    default:
        report.RecordError(Describe("unknown service 0x%02X in frame: ", frame[kServiceOffset]) +
                           HexDump(frame, kBytesShown));
        break;
    }
    // Silenced only at the end, so a silent unit still tracks blocks and fills the report.
    // closeLineInstead is left alone, so it can still vanish.
    if (m_options.silent) {
        answer.length = 0;
        answer.trailing.clear();
    }
    return answer;
}

void UnitProtocol::ReceiveGarbage(FrameBytes skipped, VirtualUnitReport& report) const {
    report.RecordError(Describe("dropped %u bytes that start no request frame: ",
                                static_cast<unsigned>(skipped.size())) +
                       HexDump(skipped, kBytesShown));
}

UnitAnswer UnitProtocol::OpenSession(VirtualUnitReport& report) {
    ++report.openRequests;
    // With ignoreOpenRequests at 2, the first two requests get no answer and the third goes on.
    // The count lives in the report, so the same report must be passed in each time.
    if (report.openRequests <= m_options.ignoreOpenRequests) {
        return {};
    }
    // Like an ignored request, a refused one returns before the reset below, so a running session
    // keeps its blocks.
    if (Refuses(RefusedRequest::OpenSession)) {
        return NegativeAnswerTo(kServiceOpenSession);
    }
    // A new programming session starts the image afresh, as a real unit would.
    m_expectedBlock = 0;
    m_blocksSeen.reset();
    report.image.clear();
    UnitAnswer answer = ComposeAnswer({Accepted(kServiceOpenSession)}, m_options.openAnswerLength);
    if (m_options.wrongOpenAnswer) {
        ++answer.bytes[kOpenSessionAnswer.size() - 1]; // the checksum byte is off by one
    }
    return answer;
}

UnitAnswer UnitProtocol::TransferData(FrameBytes frame, VirtualUnitReport& report) {
    const std::uint16_t block = TransferDataBlockNumber(frame).value_or(0);
    CheckBlockNumber(block, report);
    ++report.blocks;
    const auto data = frame.subspan(kBlockDataOffset, BLOCK_SIZE);
    report.image.insert(report.image.end(), data.begin(), data.end());
    if (m_options.vanishAfterBlock == block) {
        UnitAnswer pulledCable;
        pulledCable.closeLineInstead = true;
        return pulledCable;
    }
    UnitAnswer answer;
    if (Refuses(RefusedRequest::Block) && m_options.refusedBlock == block) {
        answer = NegativeAnswerTo(kServiceTransferData);
    } else {
        const std::uint8_t code =
            m_options.rejectBlock == block ? m_options.rejectCode : Accepted(kServiceTransferData);
        answer = m_options.blockAnswerBytes.empty() ? ComposeAnswer({code}, kBlockAnswerLength)
                                                    : RawAnswer(m_options.blockAnswerBytes);
    }
    answer.delay = m_options.ackDelay;
    Shape(answer, block);
    return m_options.pendingBlock == block ? AfterPending(kServiceTransferData, answer) : answer;
}

void UnitProtocol::Shape(UnitAnswer& answer, std::uint16_t block) const {
    if (m_options.splitAckAfter > 0 &&
        (!m_options.splitAckBlock || m_options.splitAckBlock == block)) {
        answer.splitAfter = static_cast<std::size_t>(m_options.splitAckAfter);
        answer.splitGap = m_options.splitAckGap;
    }
    if (m_options.extraAfterBlock == block) {
        answer.trailing = m_options.extraBytes;
        answer.trailingDelay = m_options.extraDelay;
    }
}

UnitAnswer UnitProtocol::NegativeAnswerTo(std::uint8_t service) const {
    return ComposeAnswer({kNegativeAnswerCode, service, m_options.refusalReason},
                         static_cast<int>(kNegativeAnswerLength));
}

void UnitProtocol::CheckBlockNumber(std::uint16_t block, VirtualUnitReport& report) {
    if (m_blocksSeen.test(block)) {
        report.RecordError(Describe("block %u sent twice", block));
    } else if (block != m_expectedBlock) {
        report.RecordError(
            Describe("block %u arrived where block %u was expected", block, m_expectedBlock));
    }
    m_blocksSeen.set(block);
    // Follows the block that came, not the one that was due: after blocks 0 to 2, block 5 is
    // reported in place of 3 and 6 is expected next, so one gap gives one error.
    m_expectedBlock = static_cast<std::uint16_t>(block + 1);
}

UnitAnswer UnitProtocol::TransferExit(VirtualUnitReport& report) const {
    report.exitReceived = true;
    if (Refuses(RefusedRequest::TransferExit)) {
        return NegativeAnswerTo(kServiceTransferExit);
    }
    const UnitAnswer answer =
        m_options.exitAnswerBytes.empty()
            ? ComposeAnswer({m_options.exitAnswerCode}, m_options.exitAnswerLength)
            : RawAnswer(m_options.exitAnswerBytes);
    return m_options.pendingExit ? AfterPending(kServiceTransferExit, answer) : answer;
}

UnitAnswer UnitProtocol::AfterPending(std::uint8_t service, const UnitAnswer& answer) const {
    UnitAnswer pending = ComposeAnswer({kNegativeAnswerCode, service, kResponsePendingReason},
                                       static_cast<int>(kNegativeAnswerLength));
    std::copy_n(answer.bytes.begin(), answer.length, pending.bytes.begin() + pending.length);
    pending.splitAfter = pending.length;
    pending.splitGap = m_options.pendingFor;
    pending.repeatFirst = std::max(m_options.pendingTimes, 1) - 1;
    pending.length += answer.length;
    pending.delay = answer.delay;
    pending.trailing = answer.trailing;
    return pending;
}

UnitAnswer UnitProtocol::Identification(FrameBytes frame, VirtualUnitReport& report) const {
    ++report.identificationRequests;
    const std::uint8_t parameter = frame[kFirstParameterOffset];
    if (parameter != kIdentificationParameter) {
        report.RecordError(
            Describe("identification request with parameter 0x%02X instead of 0x%02X", parameter,
                     kIdentificationParameter));
        return {};
    }
    if (Refuses(RefusedRequest::Identification)) {
        return NegativeAnswerTo(kServiceIdentification);
    }
    if (!m_options.identificationAnswerBytes.empty()) {
        return RawAnswer(m_options.identificationAnswerBytes);
    }
    std::array<std::uint8_t, 2 + 9> data{m_options.identificationAnswerCode,
                                         kIdentificationParameter};
    std::ranges::copy(m_options.versionBytes, data.begin() + 2);
    return ComposeAnswer(data, m_options.identificationAnswerLength);
}

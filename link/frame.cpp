#include "link/frame.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

std::uint8_t FrameChecksum(FrameBytes bytes) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) {
        // The sum wraps at 256: 0xF0 and 0x20 give 0x10. No bytes give 0.
        sum = static_cast<std::uint8_t>(sum + b);
    }
    return sum;
}

namespace {
// dataLength counts from the service byte on, without addresses or checksum: 1 for a bare service,
// 2 with one parameter. It is added, not masked, so it must not carry into the bits of
// kFormatPhysical.
constexpr std::uint8_t Format(std::size_t dataLength) {
    return static_cast<std::uint8_t>(kFormatPhysical + dataLength);
}
} // namespace

std::array<std::uint8_t, 4> OpenSessionRequest() {
    return {Format(1), TARGET_ADDRESS, TESTER_ADDRESS, kServiceOpenSession};
}

std::array<std::uint8_t, 4> TransferExitRequest() {
    return {Format(1), TARGET_ADDRESS, TESTER_ADDRESS, kServiceTransferExit};
}

std::array<std::uint8_t, 5> IdentificationRequest() {
    return {Format(2), TARGET_ADDRESS, TESTER_ADDRESS, kServiceIdentification,
            kIdentificationParameter};
}

std::array<std::uint8_t, kTransferDataFrameLength>
TransferDataFrame(std::uint16_t blockNumber, std::span<const std::uint8_t, BLOCK_SIZE> image) {
    std::array<std::uint8_t, kTransferDataFrameLength> frame{};
    // The data are the service byte, the block number and the image bytes.
    frame[kFormatOffset] = Format(kTransferDataFrameLength - kServiceOffset);
    frame[kTargetOffset] = TARGET_ADDRESS;
    frame[kSourceOffset] = TESTER_ADDRESS;
    frame[kServiceOffset] = kServiceTransferData;
    // The low byte goes first, so block 0x0123 is sent as 0x23, 0x01; TransferDataBlockNumber
    // relies on this order.
    frame[kBlockNumberOffset] = static_cast<std::uint8_t>(blockNumber & 0xFF);
    frame[kBlockNumberOffset + 1] = static_cast<std::uint8_t>(blockNumber >> 8);
    std::copy(image.begin(), image.end(), frame.begin() + kBlockDataOffset);
    return frame;
}

bool IsOpenSessionAnswer(FrameBytes received) {
    // The length must match too, so one surplus or absent byte makes this false.
    return std::ranges::equal(received, kOpenSessionAnswer);
}

AnswerFault CheckAnswerFrame(FrameBytes received, FrameBytes request) {
    if (request.size() > kServiceOffset && received.size() > kServiceOffset &&
        received[kFormatOffset] == request[kFormatOffset] &&
        received[kServiceOffset] == request[kServiceOffset]) {
        return AnswerFault::RequestEcho;
    }
    if (received.empty() || !IsFrameFormat(received[kFormatOffset]) ||
        FrameLengthFromFormat(received[kFormatOffset]) != received.size()) {
        return AnswerFault::LengthMismatch;
    }
    if (FrameChecksum(received.first(received.size() - 1)) != received.back()) {
        return AnswerFault::ChecksumWrong;
    }
    if (received[kTargetOffset] != TESTER_ADDRESS || received[kSourceOffset] != TARGET_ADDRESS) {
        return AnswerFault::NotFromUnit;
    }
    return AnswerFault::None;
}

bool BeginsWithResponsePending(FrameBytes received, std::uint8_t service) {
    if (received.size() < kNegativeAnswerLength ||
        FrameLengthFromFormat(received[kFormatOffset]) != kNegativeAnswerLength) {
        return false;
    }
    const FrameBytes frame = received.first(kNegativeAnswerLength);
    return CheckAnswerFrame(frame, {}) == AnswerFault::None &&
           frame[kServiceOffset] == kNegativeAnswerCode &&
           frame[kFirstParameterOffset] == service &&
           frame[kFirstParameterOffset + 1] == kResponsePendingReason;
}

namespace {
// Whether received is the one whole positive answer of one data byte, answerCode, from the unit.
bool IsOneByteAcceptance(FrameBytes received, std::uint8_t answerCode) {
    return received.size() == kFrameOverhead + 1 &&
           CheckAnswerFrame(received, {}) == AnswerFault::None &&
           received[kServiceOffset] == answerCode;
}
} // namespace

BlockAnswer ClassifyBlockAnswer(FrameBytes received) {
    if (received.size() < kBlockAnswerLength) {
        return BlockAnswer::Missing;
    }
    return IsOneByteAcceptance(received, kServiceTransferData + kPositiveAnswerOffset)
               ? BlockAnswer::Acknowledged
               : BlockAnswer::Rejected;
}

bool IsTransferExitAccepted(FrameBytes received) {
    return IsOneByteAcceptance(received, kServiceTransferExit + kPositiveAnswerOffset);
}

bool BeginsWithEcho(FrameBytes received, FrameBytes requestOnLine) {
    // Just the shared length is compared, so the start of an echo passes as well. A caller that
    // needs the whole echo must first have that many bytes, as AnswerReader::Decide ensures.
    const std::size_t compared = std::min(received.size(), requestOnLine.size());
    return compared >= 2 &&
           std::equal(received.begin(), received.begin() + compared, requestOnLine.begin());
}

bool CarriesRequestAddresses(FrameBytes received) {
    return received.size() > kSourceOffset && received[kTargetOffset] == TARGET_ADDRESS &&
           received[kSourceOffset] == TESTER_ADDRESS;
}

std::optional<NegativeAnswer> ParseNegativeAnswer(FrameBytes received) {
    // One byte less than a full refusal is enough, so one that lacks its last byte still yields
    // its service and reason.
    if (received.size() < kNegativeAnswerLength - 1 ||
        received[kServiceOffset] != kNegativeAnswerCode) {
        return std::nullopt;
    }
    return NegativeAnswer{.service = received[kFirstParameterOffset],
                          .reason = received[kFirstParameterOffset + 1]};
}

// The names are string literals, so the view stays valid after the call. A code not listed still
// gets a printable text.
std::string_view NegativeReasonName(std::uint8_t reason) {
    switch (reason) {
    case 0x10:
        return "generalReject";
    case 0x11:
        return "serviceNotSupported";
    case 0x12:
        return "subFunctionNotSupportedInvalidFormat";
    case 0x21:
        return "busyRepeatRequest";
    case 0x22:
        return "conditionsNotCorrect";
    case 0x23:
        return "routineNotComplete";
    case 0x31:
        return "requestOutOfRange";
    case 0x33:
        return "securityAccessDenied";
    case 0x35:
        return "invalidKey";
    case 0x36:
        return "exceedNumberOfAttempts";
    case 0x37:
        return "requiredTimeDelayNotExpired";
    case 0x40:
        return "downloadNotAccepted";
    case 0x42:
        return "canNotDownloadToSpecifiedAddress";
    case 0x43:
        return "canNotDownloadNumberOfBytesRequested";
    case 0x50:
        return "uploadNotAccepted";
    case 0x71:
        return "transferSuspended";
    case 0x72:
        return "generalProgrammingFailure";
    case 0x73:
        return "wrongBlockSequenceCounter";
    case 0x74:
        return "illegalAddressInBlockTransfer";
    case 0x75:
        return "illegalByteCountInBlockTransfer";
    case 0x76:
        return "illegalBlockTransferType";
    case 0x77:
        return "blockTransferDataChecksumError";
    case 0x78:
        return "responsePending";
    case 0x79:
        return "incorrectByteCountDuringBlockTransfer";
    case 0x80:
        return "serviceNotSupportedInActiveDiagnosticMode";
    default:
        return "unknown reason";
    }
}

std::string DescribeNegativeAnswer(const NegativeAnswer& answer) {
    // The longest name has 41 characters and the text before it 39, so 80 and the terminator fit
    // in 96.
    std::array<char, 96> text{};
    const std::string_view name = NegativeReasonName(answer.reason);
    std::snprintf(text.data(), text.size(), "unit refused service 0x%02X: reason 0x%02X %.*s",
                  unsigned{answer.service}, unsigned{answer.reason}, static_cast<int>(name.size()),
                  name.data());
    return text.data();
}

std::optional<VersionInfo> ParseIdentificationAnswer(FrameBytes received) {
    if (received.size() < kIdentificationAnswerLength ||
        CheckAnswerFrame(received, {}) != AnswerFault::None ||
        received[kServiceOffset] != kServiceIdentification + kPositiveAnswerOffset) {
        return std::nullopt;
    }
    VersionInfo info;
    std::copy_n(received.begin() + kVersionMsgcatOffset, info.msgcat.size(), info.msgcat.begin());
    std::copy_n(received.begin() + kVersionSwOffset, info.sw.size(), info.sw.begin());
    std::copy_n(received.begin() + kVersionOsOffset, info.os.size(), info.os.begin());
    return info;
}

std::optional<std::uint16_t> TransferDataBlockNumber(FrameBytes frame) {
    if (frame.size() < kBlockNumberOffset + 2 || frame[kServiceOffset] != kServiceTransferData) {
        return std::nullopt;
    }
    // The shift binds tighter than the OR: 0x23 followed by 0x01 gives 0x0123.
    return static_cast<std::uint16_t>(frame[kBlockNumberOffset] | frame[kBlockNumberOffset + 1]
                                                                      << 8);
}

std::string HexDump(FrameBytes bytes, std::size_t maxBytes) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    const std::size_t shown = std::min(bytes.size(), maxBytes);
    std::string text;
    // Three characters per byte cover the digits and a space, and four more the " ..." ending.
    // Three bytes with maxBytes 2 reserve 10 and use 9, as in "01 02 ...".
    text.reserve(shown * 3 + 4);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            text += ' ';
        }
        // The high half comes first: 0xA5 becomes A, then 5.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    if (shown < bytes.size()) {
        text += " ...";
    }
    return text;
}

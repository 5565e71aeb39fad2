#include "link/frame.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

std::uint8_t FrameChecksum(FrameBytes bytes) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    return sum;
}

namespace {
constexpr std::uint8_t Format(std::size_t dataLength) {
    return static_cast<std::uint8_t>(FORMAT_PHYSICAL + dataLength);
}
} // namespace

std::array<std::uint8_t, 4> OpenSessionRequest() {
    return {Format(1), TARGET_ADDRESS, TESTER_ADDRESS, SERVICE_OPEN_SESSION};
}

std::array<std::uint8_t, 4> TransferExitRequest() {
    return {Format(1), TARGET_ADDRESS, TESTER_ADDRESS, SERVICE_TRANSFER_EXIT};
}

std::array<std::uint8_t, 5> IdentificationRequest() {
    return {Format(2), TARGET_ADDRESS, TESTER_ADDRESS, SERVICE_IDENTIFICATION,
            IDENTIFICATION_PARAMETER};
}

std::array<std::uint8_t, TRANSFER_DATA_FRAME_LENGTH>
TransferDataFrame(std::uint16_t blockNumber, std::span<const std::uint8_t, BLOCK_SIZE> image) {
    std::array<std::uint8_t, TRANSFER_DATA_FRAME_LENGTH> frame{};
    // The data are the service byte, the block number and the image bytes.
    frame[FORMAT_OFFSET] = Format(TRANSFER_DATA_FRAME_LENGTH - SERVICE_OFFSET);
    frame[TARGET_OFFSET] = TARGET_ADDRESS;
    frame[SOURCE_OFFSET] = TESTER_ADDRESS;
    frame[SERVICE_OFFSET] = SERVICE_TRANSFER_DATA;
    frame[BLOCK_NUMBER_OFFSET] = static_cast<std::uint8_t>(blockNumber & 0xFF);
    frame[BLOCK_NUMBER_OFFSET + 1] = static_cast<std::uint8_t>(blockNumber >> 8);
    std::copy(image.begin(), image.end(), frame.begin() + BLOCK_DATA_OFFSET);
    return frame;
}

bool IsOpenSessionAnswer(FrameBytes received) {
    return std::ranges::equal(received, OPEN_SESSION_ANSWER);
}

BlockAnswer ClassifyBlockAnswer(FrameBytes received) {
    if (received.size() < BLOCK_ANSWER_LENGTH) {
        return BlockAnswer::Missing;
    }
    return received[TARGET_OFFSET] == TESTER_ADDRESS && received[SOURCE_OFFSET] == TARGET_ADDRESS &&
                   received[SERVICE_OFFSET] == SERVICE_TRANSFER_DATA + POSITIVE_ANSWER_OFFSET
               ? BlockAnswer::Acknowledged
               : BlockAnswer::Rejected;
}

bool IsTransferExitAccepted(FrameBytes received) {
    return received.size() > SERVICE_OFFSET && received[TARGET_OFFSET] == TESTER_ADDRESS &&
           received[SOURCE_OFFSET] == TARGET_ADDRESS &&
           received[SERVICE_OFFSET] == SERVICE_TRANSFER_EXIT + POSITIVE_ANSWER_OFFSET;
}

bool BeginsWithEcho(FrameBytes received, FrameBytes requestOnLine) {
    const std::size_t compared = std::min(received.size(), requestOnLine.size());
    return compared >= 2 &&
           std::equal(received.begin(), received.begin() + compared, requestOnLine.begin());
}

bool CarriesRequestAddresses(FrameBytes received) {
    return received.size() > SOURCE_OFFSET && received[TARGET_OFFSET] == TARGET_ADDRESS &&
           received[SOURCE_OFFSET] == TESTER_ADDRESS;
}

std::optional<NegativeAnswer> ParseNegativeAnswer(FrameBytes received) {
    if (received.size() < NEGATIVE_ANSWER_LENGTH - 1 ||
        received[SERVICE_OFFSET] != NEGATIVE_ANSWER_CODE) {
        return std::nullopt;
    }
    return NegativeAnswer{.service = received[FIRST_PARAMETER_OFFSET],
                          .reason = received[FIRST_PARAMETER_OFFSET + 1]};
}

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
    std::array<char, 96> text{};
    const std::string_view name = NegativeReasonName(answer.reason);
    std::snprintf(text.data(), text.size(), "unit refused service 0x%02X: reason 0x%02X %.*s",
                  unsigned{answer.service}, unsigned{answer.reason}, static_cast<int>(name.size()),
                  name.data());
    return text.data();
}

std::optional<VersionInfo> ParseIdentificationAnswer(FrameBytes received) {
    if (received.size() != IDENTIFICATION_ANSWER_LENGTH ||
        received[SERVICE_OFFSET] != SERVICE_IDENTIFICATION + POSITIVE_ANSWER_OFFSET) {
        return std::nullopt;
    }
    VersionInfo info;
    std::copy_n(received.begin() + VERSION_MSGCAT_OFFSET, info.msgcat.size(), info.msgcat.begin());
    std::copy_n(received.begin() + VERSION_SW_OFFSET, info.sw.size(), info.sw.begin());
    std::copy_n(received.begin() + VERSION_OS_OFFSET, info.os.size(), info.os.begin());
    return info;
}

std::optional<std::uint16_t> TransferDataBlockNumber(FrameBytes frame) {
    if (frame.size() < BLOCK_NUMBER_OFFSET + 2 || frame[SERVICE_OFFSET] != SERVICE_TRANSFER_DATA) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(frame[BLOCK_NUMBER_OFFSET] | frame[BLOCK_NUMBER_OFFSET + 1]
                                                                       << 8);
}

std::string HexDump(FrameBytes bytes, std::size_t maxBytes) {
    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    const std::size_t shown = std::min(bytes.size(), maxBytes);
    std::string text;
    text.reserve(shown * 3 + 4);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    if (shown < bytes.size()) {
        text += " ...";
    }
    return text;
}

// Frame layout of every exchange with the unit: format byte (0x80 + data length), target
// address, source address, data bytes, and an 8-bit additive checksum. Pure functions, no I/O.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

constexpr std::uint8_t TARGET_ADDRESS = 0x77; // the unit
constexpr std::uint8_t TESTER_ADDRESS = 0xF1; // this program
constexpr int BLOCK_SIZE = 32;                // image bytes per transfer-data frame

// Field positions in a frame.
constexpr std::size_t kFrameOverhead = 4;        // format, target, source and checksum bytes
constexpr std::size_t kFormatOffset = 0;         // 0x80 + data length
constexpr std::size_t kTargetOffset = 1;         // address of the receiver
constexpr std::size_t kSourceOffset = 2;         // address of the sender
constexpr std::size_t kServiceOffset = 3;        // service of a request, answer code of an answer
constexpr std::size_t kFirstParameterOffset = 4; // the byte after the service or answer code
constexpr std::size_t kBlockNumberOffset = 4;    // low byte, then high byte, of a block number
constexpr std::size_t kBlockDataOffset = 6;      // first image byte of a transfer-data frame
// Where the version triples lie in an identification answer, three bytes each.
constexpr std::size_t kVersionMsgcatOffset = 5;
constexpr std::size_t kVersionSwOffset = 8;
constexpr std::size_t kVersionOsOffset = 11;

constexpr std::uint8_t kFormatPhysical = 0x80; // top bits 10: physical addressing, no length byte
constexpr std::uint8_t kServiceOpenSession = 0x85;
constexpr std::uint8_t kServiceTransferData = 0x36;
constexpr std::uint8_t kServiceTransferExit = 0x37;
constexpr std::uint8_t kServiceIdentification = 0x1A;
constexpr std::uint8_t kIdentificationParameter = 0x9F;
constexpr std::uint8_t kPositiveAnswerOffset = 0x40; // accepted answer code = service + 0x40

// Lengths handed to SendFrame (without checksum) and counts asked for when reading answers.
constexpr int kTransferDataFrameLength = kBlockDataOffset + BLOCK_SIZE;
constexpr int kOpenSessionAnswerLength = 5;
constexpr int kBlockAnswerLength = 5;
constexpr int kTransferExitAnswerMax = 200;
constexpr int kIdentificationAnswerLength = 15;

using FrameBytes = std::span<const std::uint8_t>;

// Low 8 bits of the sum of all bytes; no complement.
std::uint8_t FrameChecksum(FrameBytes bytes);

// Total length of a frame (with checksum) announced by its format byte.
constexpr std::size_t FrameLengthFromFormat(std::uint8_t format) {
    return static_cast<std::size_t>(format & 0x3F) + kFrameOverhead;
}
// Whether a format byte is in the layout: top bits 10 (physical addressing, address bytes
// present) and at least one data byte.
constexpr bool IsFrameFormat(std::uint8_t format) {
    return (format & 0xC0) == kFormatPhysical && (format & 0x3F) != 0;
}

// The requests, each without its checksum (SendFrame appends it).
std::array<std::uint8_t, 4> OpenSessionRequest();
std::array<std::uint8_t, 4> TransferExitRequest();
std::array<std::uint8_t, 5> IdentificationRequest();
std::array<std::uint8_t, kTransferDataFrameLength>
TransferDataFrame(std::uint16_t blockNumber, std::span<const std::uint8_t, BLOCK_SIZE> image);

// The unit's only accepted open-session answer, compared byte for byte.
constexpr std::array<std::uint8_t, 5> kOpenSessionAnswer = {0x81, 0xF1, 0x77, 0xC5, 0xAE};

bool IsOpenSessionAnswer(FrameBytes received);

// What is wrong with an answer as a frame. An answer the session trusts is one whole frame:
// the format byte in the layout and matching the answer's length, the checksum right, and the
// unit's addresses (F1 77).
enum class AnswerFault {
    None,
    RequestEcho,    // begins with the request's own format byte and service: an echo, garbled
    LengthMismatch, // the answer's length is not what its format byte says
    ChecksumWrong,
    NotFromUnit, // a whole frame, but not from the unit's addresses
};
// Checks received as one whole answer to request (on the line, checksum included). A fault
// other than NotFromUnit is a transmission error: the bytes are no answer at all.
AnswerFault CheckAnswerFrame(FrameBytes received, FrameBytes request);
// Whether received begins with a whole response-pending answer from the unit to service
// (answer code 0x7F, the service, reason 0x78): the unit is busy, its final answer follows.
bool BeginsWithResponsePending(FrameBytes received, std::uint8_t service);

enum class BlockAnswer { Missing, Acknowledged, Rejected };
// Missing below five bytes; acknowledged only as the one whole frame 81 F1 77 76 5F (the
// unit's addresses, answer code 0x76 and the right checksum), so that a stray or garbled frame
// is never counted as a delivered block; anything else of five bytes or more is a rejection.
BlockAnswer ClassifyBlockAnswer(FrameBytes received);

// Only the one whole frame 81 F1 77 77 60: a flipped bit anywhere, a stray byte before or after
// it, or a longer frame with answer code 0x77 can never pass for acceptance.
bool IsTransferExitAccepted(FrameBytes received);

// True when received begins with the request just written (as an echoing single-wire interface
// returns it), byte for byte as far as both go, from two bytes on.
bool BeginsWithEcho(FrameBytes received, FrameBytes requestOnLine);

// True when bytes 1 and 2 are this program's request addresses (77 F1): such bytes are a
// request on the line, its echo whole or garbled, and never an answer of the unit.
bool CarriesRequestAddresses(FrameBytes received);

// A refusal: answer code 0x7F, the refused service and the reason code.
struct NegativeAnswer {
    std::uint8_t service = 0;
    std::uint8_t reason = 0;
};
std::optional<NegativeAnswer> ParseNegativeAnswer(FrameBytes received);
// The standard name of a reason code ("conditionsNotCorrect"), or "unknown reason".
std::string_view NegativeReasonName(std::uint8_t reason);
// "unit refused service 0x36: reason 0x22 conditionsNotCorrect"
std::string DescribeNegativeAnswer(const NegativeAnswer& answer);

struct VersionInfo {
    std::array<std::uint8_t, 3> sw{};
    std::array<std::uint8_t, 3> msgcat{};
    std::array<std::uint8_t, 3> os{};
};

// One whole frame of at least 15 bytes from the unit with answer code 0x5A (the service plus
// 0x40) is accepted; bytes 5..7 are MSGCat, 8..10 SW, 11..13 OS, and further data bytes are
// not looked at.
std::optional<VersionInfo> ParseIdentificationAnswer(FrameBytes received);

// Answer code of a refusal; the refused service and a reason code follow it.
constexpr std::uint8_t kNegativeAnswerCode = 0x7F;
// The reason of a unit that is busy with the request: the final answer follows later.
constexpr std::uint8_t kResponsePendingReason = 0x78;
constexpr std::size_t kNegativeAnswerLength = kFrameOverhead + 3;

// The line: 115200 baud, and 10 bits per byte (start bit, 8 data bits, stop bit).
constexpr std::uint32_t kLineBaudRate = 115200;
constexpr std::uint32_t kLineBitsPerByte = 10;

// The time byteCount bytes take to cross the line, rounded down to the nanosecond.
constexpr std::chrono::nanoseconds WireTime(std::size_t byteCount) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(byteCount) * kLineBitsPerByte *
                                    1'000'000'000LL / kLineBaudRate);
}

// Block number of a transfer-data frame (low byte first); nothing for a frame of another
// service or one too short to carry the number.
std::optional<std::uint16_t> TransferDataBlockNumber(FrameBytes frame);

// "81 77 F1 85 6E": two upper-case hex digits per byte, separated by spaces. Beyond maxBytes
// the dump is cut and ends in " ...".
std::string HexDump(FrameBytes bytes,
                    std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

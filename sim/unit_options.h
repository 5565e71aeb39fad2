// What the virtual unit is asked to play, and its record of what it received: shared by the unit
// on its pseudo-terminal and the protocol logic that answers each frame.
#pragma once

#include "link/frame.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A request the unit can refuse with a negative answer.
enum class RefusedRequest { None, OpenSession, Block, TransferExit, Identification };

struct VirtualUnitOptions {
    bool silent = false;                   // never answers anything
    int openAnswerLength = 5;              // fewer than 5: a short open-session answer
    bool wrongOpenAnswer = false;          // answers the open-session request with 5 wrong bytes
    int ignoreOpenRequests = 0;            // leaves this many open-session requests unanswered
    std::chrono::milliseconds ackDelay{0}; // delay before each block acknowledgement
    std::optional<std::uint16_t> rejectBlock{}; // answers this block number with rejectCode
    std::uint8_t rejectCode = kNegativeAnswerCode;
    std::uint8_t exitAnswerCode = 0x77; // answer code of the transfer-exit answer
    int exitAnswerLength = 5;           // bytes of the transfer-exit answer (0: none)
    std::array<std::uint8_t, 9> versionBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // answer bytes 5..13
    int identificationAnswerLength = 15; // bytes of the identification answer
    std::uint8_t identificationAnswerCode = kServiceIdentification + kPositiveAnswerOffset;
    std::optional<std::uint16_t> vanishAfterBlock{}; // closes the line after this block arrives
    bool paceAtLineRate = false;                     // every byte takes its wire time, both ways
    std::vector<std::uint8_t> strayBytes{};          // sent before the session opens
    // Sends back every byte the tester sends as soon as it is read, before any answer, as a
    // single-wire line does. Even a silent unit echoes: the echo is the line's, not the unit's.
    bool echoRequests = false;
    std::optional<std::uint16_t> extraAfterBlock{}; // extraBytes follow this block's answer
    std::vector<std::uint8_t> extraBytes{};         // in the same write as the answer, unless:
    std::chrono::milliseconds extraDelay{0};        // above 0: this long after it, on their own
    // Above 0: block answers go out as their first splitAckAfter bytes, a pause of splitAckGap,
    // then the rest; for block splitAckBlock only, or for every block when it is empty.
    int splitAckAfter = 0;
    std::chrono::milliseconds splitAckGap{0};
    std::optional<std::uint16_t> splitAckBlock{};
    // Answers this request (with RefusedRequest::Block: block refusedBlock) with the negative
    // answer 7F, service, refusalReason. A refused open-session request starts no new session.
    RefusedRequest refuse = RefusedRequest::None;
    std::uint16_t refusedBlock = 0;
    std::uint8_t refusalReason = 0x22; // conditionsNotCorrect
    // Asks for more time before answering this block, or the transfer exit: a negative answer
    // with reason 0x78 (response pending) first, the answer pendingFor later.
    std::optional<std::uint16_t> pendingBlock{};
    bool pendingExit = false;
    std::chrono::milliseconds pendingFor{1500};
    int pendingTimes = 1; // response-pending answers before the answer, pendingFor apart
    // Not empty: sent as they are in place of the block acknowledgements, the transfer-exit
    // answer or the identification answer (a garbled frame, or one from other addresses).
    std::vector<std::uint8_t> blockAnswerBytes{};
    std::vector<std::uint8_t> exitAnswerBytes{};
    std::vector<std::uint8_t> identificationAnswerBytes{};
};

// What the unit has seen. Its size stays bounded however long the unit runs: the image is bounded
// by the largest block number, and of the frames and errors only the latest few are kept.
struct VirtualUnitReport {
    static constexpr std::size_t kKeptFrames = 32;
    static constexpr std::size_t kKeptErrors = 16;

    // Adds to the counts and keeps the frame or error text, dropping the oldest beyond the limit.
    void RecordFrame(std::span<const std::uint8_t> frame);
    void RecordError(std::string text);

    std::vector<std::uint8_t> image; // bytes of every block of the latest session, in order
    std::vector<std::vector<std::uint8_t>> lastFrames; // the latest frames, oldest first,
                                                       // checksum included
    std::vector<std::string> errors; // the latest protocol violations, oldest first
    std::size_t frameCount = 0;      // every frame received
    std::size_t errorCount = 0;      // every protocol violation seen
    int openRequests = 0;
    int blocks = 0;
    bool exitReceived = false;
    int identificationRequests = 0;
};

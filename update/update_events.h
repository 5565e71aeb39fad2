// What an update session reports, one typed event per step, and how it ended. Front ends act on
// these; the status texts are rendered from them in one place (status_texts.h).
#pragma once

#include "link/frame.h"
#include "update/firmware_image.h"
#include "update/update_outcome.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

// What a session did on the line, for logs and summaries.
struct UpdateTally {
    int blocksAcknowledged = 0;
    int retries = 0; // unanswered open-session requests and block answers waited for again
};

// How a session ended, and why.
struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::Stopped;
    // The reason below the unit's answers: the OS's or the link's for the port, the file's for
    // the image, a lost port during the session. Empty when the unit's answers decided.
    std::error_code reason;
    bool portOpened = false;               // PortError only: opened, but not configured
    std::optional<NegativeAnswer> refusal; // the unit's own reason when it refused
    bool sessionOpened = false;            // the unit had started to take an image
    UpdateTally tally;
    // Bytes the line delivered that answered no request: dropped before a request, or arrived
    // too early to be its answer.
    std::size_t unexpectedBytes = 0;
};

enum class SessionPhase { OpeningSession, Transfer };

// What an event's texts weigh where output has to give way: progress first; a step that ends a
// session, and its reason, are the session's verdict and never give way. Every event states its
// weight, so that a new kind cannot be added without deciding it.
enum class EventWeight { Progress, Step, Verdict };

namespace update_event {
// The port and why it failed travel in the session's result (UpdateResult), which every front
// end takes its reasons from.
struct PortOpening {
    static constexpr EventWeight kWeight = EventWeight::Step;
};
struct PortOpenFailed {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
};
struct FileOpening {
    static constexpr EventWeight kWeight = EventWeight::Step;
};
struct ImageRefused {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
    std::filesystem::path path;
    ImageProblem problem = ImageProblem::CannotOpen;
    std::error_code reason;
    std::uintmax_t fileSize = 0;
};
// What the image holds was shown when it was chosen; the blocks follow in BlockAcknowledged.
struct ImageAccepted {
    static constexpr EventWeight kWeight = EventWeight::Step;
};
struct SessionOpening {
    static constexpr EventWeight kWeight = EventWeight::Step;
};
struct OpenSessionUnanswered {
    static constexpr EventWeight kWeight = EventWeight::Step;
    int retriesLeft = 0; // counting the attempt that just failed
    int bytesReceived = 0;
};
struct WrongOpenAnswer {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
    int bytesReceived = 0;
};
struct SessionOpened {
    static constexpr EventWeight kWeight = EventWeight::Step;
};
struct BlockAcknowledged {
    static constexpr EventWeight kWeight = EventWeight::Progress;
    int block = 0; // 1 for the first block
    int blocks = 0;
    int percent = 0;
};
struct BlockAnswerAwaited {
    static constexpr EventWeight kWeight = EventWeight::Step;
    int retriesLeft = 0; // counting the read that just ended without an answer
};
struct BlockRefused {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
    int answerCode = 0;
    int percent = 0; // of the blocks sent, the refused one included
};
struct NoConnection {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
    SessionPhase phase = SessionPhase::OpeningSession;
};
struct UnitRefused {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
    NegativeAnswer answer;
};
struct UnitAskedForTime {
    static constexpr EventWeight kWeight = EventWeight::Step;
};
struct UnexpectedBytes {
    static constexpr EventWeight kWeight = EventWeight::Step;
    std::size_t count = 0; // dropped around the latest request
};
struct LineFault {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
    std::error_code reason;
};
// The transfer-exit request is on the line: from now on the session reads the unit's verdict
// whatever is asked meanwhile, so a stop can no longer cut it short.
struct TransferExitRequested {
    static constexpr EventWeight kWeight = EventWeight::Step;
};
struct TransferAccepted {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
};
struct UpdateCompleted {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
};
struct TransferExitRefused {
    static constexpr EventWeight kWeight = EventWeight::Verdict;
};
struct SessionEnded {
    static constexpr EventWeight kWeight = EventWeight::Step;
    UpdateResult result;
};
} // namespace update_event

using UpdateEvent = std::variant<
    update_event::PortOpening, update_event::PortOpenFailed, update_event::FileOpening,
    update_event::ImageRefused, update_event::ImageAccepted, update_event::SessionOpening,
    update_event::OpenSessionUnanswered, update_event::WrongOpenAnswer, update_event::SessionOpened,
    update_event::BlockAcknowledged, update_event::BlockAnswerAwaited, update_event::BlockRefused,
    update_event::NoConnection, update_event::UnitRefused, update_event::UnitAskedForTime,
    update_event::UnexpectedBytes, update_event::LineFault, update_event::TransferExitRequested,
    update_event::TransferAccepted, update_event::UpdateCompleted,
    update_event::TransferExitRefused, update_event::SessionEnded>;

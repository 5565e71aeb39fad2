// The texts users read about a session, rendered from its events in this one place. The status
// texts are shown to users and matched by their scripts: keep them as they are, spelling
// included. Nothing else compares, searches or parses them.
#pragma once

#include "update/update_events.h"

#include <optional>
#include <string>

namespace status_text {
// One function per status text.
std::string OpenPortError();
std::string OpeningFile();
std::string OpenFileError();
std::string FileTooLarge();
std::string FileTooSmall();
std::string FileReadError();
std::string OpeningSession();
std::string NoConnectionRetry(int retriesLeft, int bytesReceived);
std::string NoConnectionStopping();
std::string WrongOpenAnswer(int bytesReceived);
std::string SessionOpen();
std::string BlockAcknowledged(int percent, int block);
std::string WaitingForResponse(int retriesLeft);
std::string NoConnectionStopCommunication();
std::string InvalidResponse(int answerCode);
std::string UpdateSuccessful();
std::string UpdateComplete();
std::string UpdateFailed();
} // namespace status_text

// The status text of an event, or nothing for an event that has none.
std::optional<std::string> StatusText(const UpdateEvent& event);

// The detail line of an event (a reason beside the latest status text), or nothing.
std::optional<std::string> DetailText(const UpdateEvent& event);

// What a session's end says when its line delivered bytes that answered nothing.
std::string DescribeUnexpectedBytes(std::size_t count);

// One sentence naming the file and why it cannot be sent.
std::string DescribeImageProblem(const update_event::ImageRefused& refused);
std::string DescribeImageProblem(const FirmwareImage& image);

// The event that tells why image cannot be sent.
update_event::ImageRefused ImageRefusal(const FirmwareImage& image);

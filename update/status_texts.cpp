/*
 * Turns the events of an update into words for the user. An event passes through std::visit to an
 * overload of Status, for the short status line, and to one of Detail, for a fuller explanation;
 * either may have nothing to say, and a template catches the events without an overload. The fixed
 * wordings sit in status_text, apart from the choice of when to use them. Descriptions of a
 * refused image are built in one place, which serves both the events and a FirmwareImage directly.
 * Nothing here keeps state, so calls may come in any order.
 */
#include "update/status_texts.h"

#include "base/utf8_path.h"
#include "update/image_error.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <type_traits>

namespace status_text {

std::string OpenPortError() {
    return "ERROR opening COM port!";
}

std::string OpeningFile() {
    return "opening firmware file...";
}

std::string OpenFileError() {
    return "ERROR opening firmware file!";
}

std::string FileTooLarge() {
    // The number is kMaxImageBytes written out; a change of that limit has to be repeated here.
    return "ERROR: firmware file too large (2097152 bytes or more)! Update not started.";
}

std::string FileTooSmall() {
    // The 32 stands for BLOCK_SIZE and must follow it; DescribeImageProblem takes the same number
    // from the constant.
    return "ERROR: firmware file too small (less than 32 bytes)! Update not started.";
}

std::string FileReadError() {
    return "ERROR reading firmware file! Stopping update!";
}

std::string OpeningSession() {
    return "trying to open programm session...";
}

std::string NoConnectionRetry(int retriesLeft, int bytesReceived) {
    // Two int values of up to 11 characters each bring this text to 52 characters at most, so it
    // fits with its terminator. snprintf would cut a longer wording short rather than overrun the
    // array.
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "No connection. Retry %i... RXB: %i", retriesLeft,
                  bytesReceived);
    return text.data();
}

std::string NoConnectionStopping() {
    return "No connection. Stopping...";
}

std::string WrongOpenAnswer(int bytesReceived) {
    // The fixed part alone takes 58 characters, hence a larger array than for the other texts.
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(),
                  "Communication Error! Wrong response on open session. RXB: %i", bytesReceived);
    return text.data();
}

std::string SessionOpen() {
    return "Session is Open!";
}

std::string BlockAcknowledged(int percent, int block) {
    std::array<char, 64> text{};
    // The doubled percent sign prints a single one: 50 and 128 give "50% completed. Upload frame
    // No. 128".
    std::snprintf(text.data(), text.size(), "%i%% completed. Upload frame No. %i", percent, block);
    return text.data();
}

std::string WaitingForResponse(int retriesLeft) {
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "Waiting for response... %i", retriesLeft);
    return text.data();
}

std::string NoConnectionStopCommunication() {
    return "No connection. Stopping communication.";
}

std::string InvalidResponse(int answerCode) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "ERROR: Invalid response: %i. Stopping update!",
                  answerCode);
    return text.data();
}

std::string UpdateSuccessful() {
    return "Firware Update sucessfull - rebooting... please wait!";
}

std::string UpdateComplete() {
    return "Firware Update complete! Please unplug unit now.";
}

std::string UpdateFailed() {
    return "Update failed! Please switch off and on ignition and try again!";
}

} // namespace status_text

namespace {

using namespace update_event;

// One overload for each event that has a status text; the event's type alone selects it, so most
// need no look at the event's content.
std::optional<std::string> Status(const PortOpenFailed&) {
    return status_text::OpenPortError();
}
std::optional<std::string> Status(const FileOpening&) {
    return status_text::OpeningFile();
}
std::optional<std::string> Status(const ImageRefused& refused) {
    // There is no default label, so a compiler can warn when a new ImageProblem is not handled.
    // None and CannotOpen leave the switch for the general text below.
    switch (refused.problem) {
    case ImageProblem::TooLarge:
        return status_text::FileTooLarge();
    case ImageProblem::TooSmall:
        return status_text::FileTooSmall();
    case ImageProblem::ReadError:
        return status_text::FileReadError();
    case ImageProblem::None:
    case ImageProblem::CannotOpen:
        break;
    }
    return status_text::OpenFileError();
}
std::optional<std::string> Status(const SessionOpening&) {
    return status_text::OpeningSession();
}
std::optional<std::string> Status(const OpenSessionUnanswered& unanswered) {
    return status_text::NoConnectionRetry(unanswered.retriesLeft, unanswered.bytesReceived);
}
std::optional<std::string> Status(const WrongOpenAnswer& wrong) {
    return status_text::WrongOpenAnswer(wrong.bytesReceived);
}
std::optional<std::string> Status(const SessionOpened&) {
    return status_text::SessionOpen();
}
std::optional<std::string> Status(const update_event::BlockAcknowledged& acknowledged) {
    return status_text::BlockAcknowledged(acknowledged.percent, acknowledged.block);
}
std::optional<std::string> Status(const BlockAnswerAwaited& awaited) {
    return status_text::WaitingForResponse(awaited.retriesLeft);
}
std::optional<std::string> Status(const BlockRefused& refused) {
    return status_text::InvalidResponse(refused.answerCode);
}
std::optional<std::string> Status(const NoConnection& lost) {
    // The same event reads differently by phase: a unit that never answered the opening, or one
    // lost at any later point.
    return lost.phase == SessionPhase::OpeningSession
               ? status_text::NoConnectionStopping()
               : status_text::NoConnectionStopCommunication();
}
std::optional<std::string> Status(const TransferAccepted&) {
    return status_text::UpdateSuccessful();
}
std::optional<std::string> Status(const UpdateCompleted&) {
    return status_text::UpdateComplete();
}
std::optional<std::string> Status(const TransferExitRefused&) {
    return status_text::UpdateFailed();
}
// Events without a status text of their own.
template <typename Event> std::optional<std::string> Status(const Event&) {
    // An exact non-template overload wins over this template, so it takes only the events left
    // over. The price is that an event whose overload was forgotten still compiles and silently
    // shows nothing.
    return std::nullopt;
}

// An image refusal has both texts: the short one from Status and this one, which names the file
// and the reason.
std::optional<std::string> Detail(const ImageRefused& refused) {
    return DescribeImageProblem(refused);
}
std::optional<std::string> Detail(const UnitRefused& refused) {
    return DescribeNegativeAnswer(refused.answer);
}
std::optional<std::string> Detail(const UnitAskedForTime&) {
    return "the unit asked for more time (response pending); waiting for its answer";
}
// Only exactly 1 takes the singular, so 0 gives "0 bytes". Detail and DescribeUnexpectedBytes
// share it to count alike.
std::string ByteCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}
std::optional<std::string> Detail(const UnexpectedBytes& unexpected) {
    return ByteCount(unexpected.count) + " on the line answered nothing; dropped";
}
std::optional<std::string> Detail(const LineFault& fault) {
    // The wording comes from the error code's own category, so it can differ between systems.
    return fault.reason.message();
}
// Works like the fallback of Status; the two sets of overloads are independent, and an event may
// appear in both, in one or in neither.
template <typename Event> std::optional<std::string> Detail(const Event&) {
    return std::nullopt;
}

} // namespace

std::optional<std::string> StatusText(const UpdateEvent& event) {
    // The lambda is instantiated for every alternative of the variant, and each call is resolved
    // at compile time. Overloads are looked up from this place, so a new Status for an event must
    // be declared above it, or the template would take the event.
    return std::visit([](const auto& step) { return Status(step); }, event);
}

std::optional<std::string> DetailText(const UpdateEvent& event) {
    return std::visit([](const auto& step) { return Detail(step); }, event);
}

std::string DescribeUnexpectedBytes(std::size_t count) {
    return "the line delivered " + ByteCount(count) +
           " that answered nothing: noise, or a unit or adapter that repeats its answers";
}

std::string DescribeImageProblem(const update_event::ImageRefused& refused) {
    const std::string name = PathToUtf8(refused.path);
    const std::string size = std::to_string(refused.fileSize) + " bytes";
    switch (refused.problem) {
    case ImageProblem::None:
        // An image without a problem gives an empty text, not the sentence at the end.
        return {};
    case ImageProblem::CannotOpen:
        // The reasons with a sentence of their own are tested one by one, and the rest end in the
        // system's message. Comparing with an ImageError needs the same category and value, while
        // a std::errc matches any code that its category maps to that condition.
        if (refused.reason == ImageError::NoFileChosen) {
            return "No firmware file is chosen.";
        }
        if (refused.reason == std::errc::no_such_file_or_directory) {
            return name + " does not exist.";
        }
        if (refused.reason == std::errc::is_a_directory) {
            return name + " is a folder, not a firmware file.";
        }
        if (refused.reason == ImageError::NotRegularFile) {
            return name + " is not a regular file (a pipe or a device, say): only files can be "
                          "sent.";
        }
        if (refused.reason == std::errc::permission_denied) {
            return name + " cannot be opened: reading it is not allowed.";
        }
        return name + " cannot be opened: " + refused.reason.message() + ".";
    case ImageProblem::ReadError:
        // The reason is either a system error or ChangedWhileRead, which LoadFirmwareImage sets
        // when the file never came to rest.
        return name + " could not be read to its end: " + refused.reason.message() + ".";
    case ImageProblem::TooSmall:
        return name + " has " + size + ", less than one block of " + std::to_string(BLOCK_SIZE) +
               " bytes: there is nothing to send.";
    case ImageProblem::TooLarge:
        // The byte count follows the constant, but the "2 MiB" beside it is fixed text and has to
        // be changed along with it.
        return name + " has " + size + ": images of " + std::to_string(kMaxImageBytes) +
               " bytes (2 MiB) or more cannot be sent.";
    }
    // Reached only by a value that is none of the enumerators; it keeps every path returning a
    // text.
    return name + " cannot be used.";
}

std::string DescribeImageProblem(const FirmwareImage& image) {
    // Going through the event gives an image the same words whether it is described directly or
    // reported during an update.
    return DescribeImageProblem(ImageRefusal(image));
}

update_event::ImageRefused ImageRefusal(const FirmwareImage& image) {
    // Copies what the texts need and leaves out the image's bytes, so the event stays small. The
    // size is still 0 when the file was never opened, which does no harm, as only the TooSmall and
    // TooLarge texts show it.
    return {.path = image.path,
            .problem = image.problem,
            .reason = image.error,
            .fileSize = image.fileSize};
}

// Texts the update session posts. They are shown to users and matched by scripts: keep them as
// they are, spelling included.
#pragma once

#include <string_view>

namespace status_text {
inline constexpr std::string_view kOpenPortError = "ERROR opening COM port!";
inline constexpr std::string_view kOpeningFile = "opening firmware file...";
inline constexpr std::string_view kOpenFileError = "ERROR opening firmware file!";
inline constexpr std::string_view kFileTooLarge =
    "ERROR: firmware file too large (2097152 bytes or more)! Update not started.";
inline constexpr std::string_view kFileTooSmall =
    "ERROR: firmware file too small (less than 32 bytes)! Update not started.";
inline constexpr std::string_view kFileReadError = "ERROR reading firmware file! Stopping update!";
inline constexpr std::string_view kOpeningSession = "trying to open programm session...";
inline constexpr std::string_view kNoConnectionRetry = "No connection. Retry %i... RXB: %i";
inline constexpr std::string_view kNoConnectionStopping = "No connection. Stopping...";
inline constexpr std::string_view kWrongOpenAnswer =
    "Communication Error! Wrong response on open session. RXB: %i";
inline constexpr std::string_view kSessionOpen = "Session is Open!";
inline constexpr std::string_view kBlockAcknowledged = "%i%% completed. Upload frame No. %i";
inline constexpr std::string_view kWaitingForResponse = "Waiting for response... %i";
inline constexpr std::string_view kNoConnectionStopCommunication =
    "No connection. Stopping communication.";
inline constexpr std::string_view kInvalidResponse =
    "ERROR: Invalid response: %i. Stopping update!";
inline constexpr std::string_view kUpdateSuccessful =
    "Firware Update sucessfull - rebooting... please wait!";
inline constexpr std::string_view kUpdateComplete =
    "Firware Update complete! Please unplug unit now.";
inline constexpr std::string_view kUpdateFailed =
    "Update failed! Please switch off and on ignition and try again!";
} // namespace status_text

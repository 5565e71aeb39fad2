// The exit codes of veltor-update, and how the last status text of a session maps to them.
#pragma once

#include <optional>
#include <string_view>

enum class ExitCode : int {
    Ok = 0,
    Usage = 2,
    Port = 3,
    File = 4,
    Unit = 5, // no connection, or the unit refused or failed the update
    Interrupted = 6,
};

// True when text is what format produces: "%i" stands for a signed decimal number, "%%" for a
// percent sign, everything else for itself.
bool MatchesStatusFormat(std::string_view text, std::string_view format);

// Ok only when the session ended with "Firware Update complete! ..."; otherwise Interrupted
// when Ctrl-C was seen, else the code for the last text (Unit when there was none).
ExitCode ExitCodeForSession(std::optional<std::string_view> lastStatus, bool interrupted);

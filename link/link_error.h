// Reasons of the serial link's own, beside the OS's and the remote ports' error codes.
#pragma once

#include <system_error>

enum class LinkError {
    PortLost = 1,    // the device went away: unplugged adapter, hang-up, end of file
    PortNotOpen,     // an operation on a handle that is not (or no longer) open
    SettingsRefused, // the port cannot take the line settings asked for
    WriteIncomplete, // a request could not be written whole within the write time-out
    EchoGarbled,     // an echoing line returned the request changed: a transmission error
    CloningDevice,   // the path makes a new pseudo-terminal at every open, with nothing on it
    // Answers that are no whole frame in the layout: transmission errors, never an answer.
    AnswerChecksumWrong,
    AnswerLengthWrong,     // the answer's length is not what its format byte says
    AnswerNotFromUnit,     // a whole frame, but from other addresses than the unit's
    UnitKeptAskingForTime, // response pending again and again, past the bound for one request
};

const std::error_category& LinkCategory();
std::error_code make_error_code(LinkError error);

template <> struct std::is_error_code_enum<LinkError> : std::true_type {};

// Whether error says the port cannot come back: a local device that went away, or a serial
// server's connection that ended or broke the protocol. Waiting for an answer on such a port is
// pointless.
bool IsPortLost(const std::error_code& error);

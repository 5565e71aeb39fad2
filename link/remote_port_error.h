// Why a remote port could not be opened, as an error_code that front ends can print.
#pragma once

#include <system_error>

enum class RemotePortError {
    InvalidAddress = 1,
    NameResolutionFailed,
    ConnectionRefused,
    ConnectTimedOut,
    ConnectionClosed,
    NegotiationTimedOut,
    OptionRefused,
    ConnectionLost, // the server ended a connection that had been set up
    ProtocolError,  // the server sent more than the protocol allows: the stream is unusable
    NameLookupTimedOut,
};

const std::error_category& RemotePortCategory();
std::error_code make_error_code(RemotePortError error);

template <> struct std::is_error_code_enum<RemotePortError> : std::true_type {};

/*
 * Turns RemotePortError values into std::error_code values with printable texts. make_error_code
 * pairs the number of an error with the one category object, and a later message() call on that
 * code comes back to the switch here. Through the header's is_error_code_enum specialisation, a
 * plain assignment of an enumerator to an error_code takes this path.
 */
#include "link/remote_port_error.h"

#include <string>

namespace {

class RemotePortErrorCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "remote port"; }

    std::string message(int value) const override {
        switch (static_cast<RemotePortError>(value)) {
        case RemotePortError::InvalidAddress:
            return "not a HOST:PORT address, HOST a name, an IPv4 address or an IPv6 address "
                   "in brackets, which are for IPv6 alone (for example "
                   "rfc2217://192.168.1.20:2217 or socket://[::1]:3001)";
        case RemotePortError::NameResolutionFailed:
            return "name resolution failed: no address known for the host";
        case RemotePortError::ConnectionRefused:
            return "connection refused: no serial server listens at that address";
        case RemotePortError::ConnectTimedOut:
            return "timed out while connecting to the serial server";
        case RemotePortError::ConnectionClosed:
            return "the serial server closed the connection while it was being set up";
        case RemotePortError::NegotiationTimedOut:
            return "timed out waiting for the serial server's answer to the COM-PORT-OPTION "
                   "negotiation";
        case RemotePortError::OptionRefused:
            return "the server refused an option (COM-PORT-OPTION or binary transmission); "
                   "is it an RFC 2217 server?";
        case RemotePortError::ConnectionLost:
            return "the serial server closed the connection";
        case RemotePortError::ProtocolError:
            return "the serial server broke the protocol: it sent more than a client keeps";
        case RemotePortError::NameLookupTimedOut:
            return "timed out while looking up the serial server's address";
        }
        // Reached by numbers outside the enumeration, since an error_code can carry any int: 0
        // gives "remote port error 0".
        return "remote port error " + std::to_string(value);
    }
};

} // namespace

const std::error_category& RemotePortCategory() {
    // Error categories compare by address, so every code must refer to this single object; it is
    // built on the first call.
    static const RemotePortErrorCategory kCategory;
    return kCategory;
}

std::error_code make_error_code(RemotePortError error) {
    return {static_cast<int>(error), RemotePortCategory()};
}

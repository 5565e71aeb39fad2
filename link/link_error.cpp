#include "link/link_error.h"

#include "link/remote_port_error.h"

#include <string>

namespace {

class LinkErrorCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "serial link"; }

    std::string message(int value) const override {
        switch (static_cast<LinkError>(value)) {
        case LinkError::PortLost:
            return "the port went away: the adapter was unplugged";
        case LinkError::PortNotOpen:
            return "the port is not open";
        case LinkError::SettingsRefused:
            return "the port cannot take these line settings";
        case LinkError::WriteIncomplete:
            return "the request could not be written whole in time";
        case LinkError::EchoGarbled:
            return "the line returned the request changed: a transmission error";
        case LinkError::CloningDevice:
            return "it makes a new pseudo-terminal at every open, with no unit on it";
        case LinkError::AnswerChecksumWrong:
            return "the answer's checksum is wrong";
        case LinkError::AnswerLengthWrong:
            return "the answer's length does not match its format byte";
        case LinkError::AnswerNotFromUnit:
            return "the answer did not come from the unit's addresses";
        case LinkError::UnitKeptAskingForTime:
            return "the unit kept asking for more time";
        }
        return "serial link error " + std::to_string(value);
    }
};

} // namespace

const std::error_category& LinkCategory() {
    // Categories compare by address, so every code must refer to this one object.
    static const LinkErrorCategory kCategory;
    return kCategory;
}

std::error_code make_error_code(LinkError error) {
    return {static_cast<int>(error), LinkCategory()};
}

bool IsPortLost(const std::error_code& error) {
    // WriteIncomplete or EchoGarbled gives false, as does an empty code.
    return error == LinkError::PortLost || error == RemotePortError::ConnectionLost ||
           error == RemotePortError::ProtocolError;
}

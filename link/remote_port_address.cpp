/*
 * Recognises names of remote ports by their scheme, ignoring case, and splits them into host, port
 * number and TLS flag. Both public functions start from SchemeOf: RemotePortKindOf stops there, so
 * a name with a broken address still counts as remote, while ParseRemotePortAddress goes on to
 * check the rest and gives nothing at the first rule broken. No state is kept and no host is
 * looked up here.
 */
#include "link/remote_port_address.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

struct Scheme {
    std::string_view prefix;
    RemotePortKind kind;
    bool tls = false;
};

constexpr std::array kRemoteSchemes = {
    Scheme{"rfc2217://", RemotePortKind::Rfc2217},
    Scheme{"socket://", RemotePortKind::RawSocket},
    Scheme{"rfc2217+tls://", RemotePortKind::Rfc2217, true},
    Scheme{"socket+tls://", RemotePortKind::RawSocket, true},
};

constexpr unsigned long kMaxTcpPort = 65535;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<Scheme> SchemeOf(std::string_view name) {
    for (const Scheme& scheme : kRemoteSchemes) {
        if (StartsWithIgnoringCase(name, scheme.prefix)) {
            return scheme;
        }
    }
    return std::nullopt;
}

bool IsTcpPort(std::string_view digits) {
    // At most five digits, so std::stoul below cannot throw; 99999 gets that far and fails the
    // range check. Leading zeros pass: "00080" counts as 80.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    const unsigned long value = std::stoul(std::string(digits));
    return value >= 1 && value <= kMaxTcpPort;
}

bool IsControlCharacter(char c) {
    return std::iscntrl(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::optional<RemotePortKind> RemotePortKindOf(std::string_view name) {
    const std::optional<Scheme> scheme = SchemeOf(name);
    return scheme ? std::optional(scheme->kind) : std::nullopt;
}

std::optional<RemotePortAddress> ParseRemotePortAddress(std::string_view name) {
    const std::optional<Scheme> scheme = SchemeOf(name);
    if (!scheme) {
        return std::nullopt;
    }
    const std::string_view rest = name.substr(scheme->prefix.size());
    // The last colon, since an IPv6 host has colons of its own: "[::1]:3001" splits into "[::1]"
    // and "3001".
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || !IsTcpPort(rest.substr(colon + 1))) {
        return std::nullopt;
    }
    std::string_view host = rest.substr(0, colon);
    if (host.starts_with('[') && host.ends_with(']')) {
        // A lone "[" does not end with "]", so the size is at least 2 here and the subtraction
        // cannot wrap.
        host = host.substr(1, host.size() - 2);
        if (host.find_first_of("[]") != std::string_view::npos) {
            return std::nullopt; // one pair of brackets, around the IPv6 address alone
        }
        if (host.find(':') == std::string_view::npos) {
            return std::nullopt; // brackets are for IPv6 addresses: [127.0.0.1] is none
        }
    } else if (host.find_first_of(":[]") != std::string_view::npos) {
        return std::nullopt; // an IPv6 address needs its brackets
    }
    // The host goes to the name lookup as a C string: a NUL would cut it short there, and no
    // host name holds a control character.
    if (host.empty() || host.find_first_of("/@ ") != std::string_view::npos ||
        std::ranges::any_of(host, IsControlCharacter)) {
        return std::nullopt;
    }
    RemotePortAddress address{scheme->kind, std::string(host), std::string(rest.substr(colon + 1))};
    address.tls = scheme->tls;
    return address;
}

/*
 * Performs the start of a TLS connection that is the same on every OS: it listens briefly for a
 * server that speaks or closes first, then passes the socket to the OS's Handshake. The timeout
 * becomes one deadline, which the listening and the handshake share.
 */
#include "link/tls_client.h"

#include "link/tls_error.h"

#include <array>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

// Bytes within this time after connecting come from a server of another protocol (a Telnet
// server's negotiation), and no handshake is sent into it: its line would get the bytes.
constexpr auto kServerSpeaksFirstWait = 100ms;
constexpr std::size_t kNotedBytes = 16;

// The bytes FF, FD and 18 become "FF FD 18".
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        std::array<char, 4> digits{};
        std::snprintf(digits.data(), digits.size(), i == 0 ? "%02X" : " %02X", unsigned{bytes[i]});
        text += digits.data();
    }
    return text;
}

} // namespace

std::unique_ptr<ByteStream> TlsClient::Start(TcpSocket socket, const std::string& host,
                                             std::chrono::milliseconds timeout, const Note& note,
                                             std::error_code& error) {
    const SerialDeadline deadline = SerialClock::now() + timeout;
    std::array<std::uint8_t, kNotedBytes> early{};
    // Silence is the good outcome here. A timeout of 5 s leaves about 4.9 s for the handshake; one
    // of 50 ms is used up by this wait.
    const SocketReceive spoke =
        socket.Receive(early.data(), early.size(),
                       std::min(*deadline, SerialClock::now() + kServerSpeaksFirstWait));
    if (spoke.count > 0) {
        note("the server spoke before the TLS handshake (" + Hex(early.data(), spoke.count) +
             "): it is no TLS server");
        error = TlsError::NotTls;
        return nullptr;
    }
    if (spoke.closed) {
        note("the server closed the connection before the TLS handshake");
        error = TlsError::HandshakeRefused;
        return nullptr;
    }
    return Handshake(std::move(socket), host, deadline, note, error);
}

/*
 * Plays a TCP server with blocking sockets, using poll where a wait needs a limit. The constructor
 * already listens, so a client can connect before Accept is called. Accept takes that client from
 * the queue, and Send, Receive and CloseClient then work on its descriptor, so Accept has to
 * succeed first. A descriptor of -1 means there is no socket, which lets the destructor run in any
 * state.
 */
#include "support/loopback_server.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket bound to a free port on 127.0.0.1, and that port.
int BoundSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port; getsockname then writes the chosen one back into
    // address.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot bind a loopback socket");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Also true when the peer has closed or the socket has an error; the accept or recv that follows
// finds out which. A time-out and a failed poll both give false.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

// Setting fd to -1 makes a second call do nothing, so the destructor cannot close a number that
// was reused after CloseClient.
void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

LoopbackServer::LoopbackServer(int backlog) {
    m_listener = BoundSocket(m_port);
    if (::listen(m_listener, backlog) != 0) {
        throw std::runtime_error("cannot listen on a loopback socket");
    }
}

LoopbackServer::~LoopbackServer() {
    CloseIfOpen(m_client);
    CloseIfOpen(m_idleClient);
    CloseIfOpen(m_listener);
}

std::string LoopbackServer::PortName(std::string_view scheme) const {
    return std::string(scheme) + "127.0.0.1:" + std::to_string(m_port);
}

bool LoopbackServer::Accept(std::chrono::milliseconds timeout) {
    if (!WaitReadable(m_listener, timeout)) {
        return false;
    }
    m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Each Send goes out at once, as a serial server passes bytes on.
    const int on = 1;
    ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return m_client >= 0;
}

void LoopbackServer::Send(const Bytes& bytes) {
    std::size_t sent = 0;
    // send may take only a part: if 3 of 10 bytes go out, the next round starts at offset 3 with 7
    // left. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
    // that would end the test process.
    while (sent < bytes.size()) {
        const ssize_t result =
            ::send(m_client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result <= 0) {
            throw std::runtime_error("the client is gone");
        }
        sent += static_cast<std::size_t>(result);
    }
}

Bytes LoopbackServer::Receive(std::size_t maxCount, std::chrono::milliseconds quiet) {
    Bytes received;
    // The quiet time starts again after each chunk. With maxCount 5000, a first read of 4096 bytes
    // limits the next to 904.
    while (received.size() < maxCount && WaitReadable(m_client, quiet)) {
        std::uint8_t buffer[4096];
        const ssize_t count =
            ::recv(m_client, buffer, std::min(sizeof buffer, maxCount - received.size()), 0);
        // Zero means the client closed its side; the bytes collected so far are still returned.
        if (count <= 0) {
            break;
        }
        received.insert(received.end(), buffer, buffer + count);
    }
    return received;
}

void LoopbackServer::CloseClient() {
    CloseIfOpen(m_client);
}

void LoopbackServer::ConnectIdleClient() {
    m_idleClient = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(m_port);
    if (::connect(m_idleClient, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect the idle client");
    }
}

std::uint16_t UnusedLoopbackPort() {
    std::uint16_t port = 0;
    // The port is held only while fd is open; after the close nothing reserves it for the caller.
    const int fd = BoundSocket(port);
    ::close(fd);
    return port;
}

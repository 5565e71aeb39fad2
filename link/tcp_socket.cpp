// TcpSocket's connection attempts, sends and receives, the same on every OS; the calls that
// differ are in tcp_socket_posix.cpp and tcp_socket_win32.cpp.
#include "link/tcp_socket.h"

#include "link/remote_port_error.h"
#include "link/tcp_socket_os.h"

using tcp_os::kNoSocket;
using tcp_os::Readiness;
using tcp_os::Transfer;

std::optional<TcpSocket> TcpSocket::Connect(const std::string& host, const std::string& service,
                                            std::chrono::milliseconds timeout,
                                            std::error_code& error) {
    // One deadline, fixed before the lookup, covers name resolution and the attempts together, so
    // a slow lookup leaves less time to connect.
    const SerialClock::time_point deadline = SerialClock::now() + timeout;
    const std::optional<tcp_os::AddressList> addresses =
        tcp_os::Resolve(host, service, deadline, error);
    if (!addresses) {
        return std::nullopt;
    }
    // Stands if the list is empty; otherwise a failed ConnectTo() overwrites it. When two
    // addresses both refuse, the caller gets the second one's ConnectionRefused; when time runs
    // out after the first, the check in the loop puts the timeout back.
    error = RemotePortError::ConnectTimedOut;
    for (const addrinfo* address = addresses->get(); address != nullptr;
         address = tcp_os::NextAddress(*address)) {
        if (SerialClock::now() >= deadline) {
            error = RemotePortError::ConnectTimedOut;
            break;
        }
        const std::intptr_t socket = tcp_os::ConnectTo(*address, deadline, error);
        if (socket != kNoSocket) {
            error.clear();
            return TcpSocket(socket);
        }
    }
    return std::nullopt;
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_socket(other.m_socket) {
    other.m_socket = kNoSocket;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    // Without this test a self-move would close the socket and then forget its number.
    if (this != &other) {
        if (m_socket != kNoSocket) {
            tcp_os::CloseSocket(m_socket);
        }
        m_socket = other.m_socket;
        other.m_socket = kNoSocket;
    }
    return *this;
}

TcpSocket::~TcpSocket() {
    if (m_socket != kNoSocket) {
        tcp_os::CloseSocket(m_socket);
    }
}

// Sends first and waits only when the OS takes nothing more. The returned count tells how far it
// got: if 4 of 10 bytes went out before the deadline, it is 4 and the unsent rest starts at data +
// 4.
SocketSend TcpSocket::Send(const std::uint8_t* data, std::size_t count, SerialDeadline deadline) {
    std::size_t sent = 0;
    while (sent < count) {
        const tcp_os::TransferResult result = tcp_os::SendSome(m_socket, data + sent, count - sent);
        switch (result.transfer) {
        case Transfer::Moved:
            sent += result.count;
            break;
        case Transfer::Interrupted:
            break;
        case Transfer::WouldBlock:
            if (tcp_os::WaitFor(m_socket, true, deadline) != Readiness::Ready) {
                return {.count = sent, .closed = false};
            }
            break;
        case Transfer::Closed:
            return {.count = sent, .closed = true}; // reset or ended: the connection is gone
        }
    }
    return {.count = sent, .closed = false};
}

SocketReceive TcpSocket::Receive(std::uint8_t* buffer, std::size_t capacity,
                                 SerialDeadline deadline) {
    for (;;) {
        // Only a timeout ends the call here. After a failed wait the receive still runs, and its
        // result tells what became of the connection.
        if (tcp_os::WaitFor(m_socket, false, deadline) == Readiness::TimedOut) {
            return {};
        }
        const tcp_os::TransferResult result = tcp_os::ReceiveSome(m_socket, buffer, capacity);
        switch (result.transfer) {
        case Transfer::Moved:
            return {.count = result.count, .closed = false};
        // Readiness can be gone by the time of the call, so wait again under the same deadline.
        case Transfer::Interrupted:
        case Transfer::WouldBlock:
            break;
        case Transfer::Closed:
            return {.count = 0, .closed = true};
        }
    }
}

// A failed wait also gives true, so that the caller goes on to its own read or write and meets the
// error there.
bool TcpSocket::WaitReady(bool forWrite, SerialDeadline deadline) const {
    return tcp_os::WaitFor(m_socket, forWrite, deadline) != Readiness::TimedOut;
}

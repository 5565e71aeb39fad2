// TcpSocket on Winsock. The socket stays non-blocking; every wait is a select() with the
// deadline's time left.
#include "link/tcp_socket.h"

#include "link/call_within.h"
#include "link/remote_port_error.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr std::intptr_t kNoSocket = static_cast<std::intptr_t>(INVALID_SOCKET);

// Winsock is started once for the process and left running until it ends.
bool WinsockStarted() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

std::error_code SocketError(int code) {
    if (code == WSAECONNREFUSED) {
        return RemotePortError::ConnectionRefused;
    }
    if (code == WSAETIMEDOUT) {
        return RemotePortError::ConnectTimedOut;
    }
    return {code, std::system_category()};
}

SOCKET ToSocket(std::intptr_t socket) {
    return static_cast<SOCKET>(socket);
}

int CallCount(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

enum class Readiness { Ready, Failed, TimedOut };

// Waits until the socket can be read (forWrite false) or written, or reports an error.
Readiness WaitFor(SOCKET socket, bool forWrite, SerialDeadline deadline) {
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(socket, &wanted);
    FD_SET(socket, &failed);
    const int milliseconds = WaitMilliseconds(deadline);
    timeval left{.tv_sec = milliseconds / 1000, .tv_usec = (milliseconds % 1000) * 1000};
    const int ready = select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr, &failed,
                             milliseconds < 0 ? nullptr : &left);
    if (ready == 0) {
        return Readiness::TimedOut;
    }
    return ready > 0 && FD_ISSET(socket, &wanted) ? Readiness::Ready : Readiness::Failed;
}

// One attempt on one address: a connected, non-blocking socket, or INVALID_SOCKET with error
// set. A failed connect shows in select's error set.
SOCKET ConnectTo(const addrinfo& address, SerialDeadline deadline, std::error_code& error) {
    const SOCKET socket = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (socket == INVALID_SOCKET) {
        error = SocketError(WSAGetLastError());
        return INVALID_SOCKET;
    }
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    int code = 0;
    if (connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) {
            const Readiness readiness = WaitFor(socket, true, deadline);
            code = 0;
            if (readiness == Readiness::TimedOut) {
                code = WSAETIMEDOUT;
            } else if (readiness == Readiness::Failed) {
                int length = sizeof code;
                getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length);
                code = code != 0 ? code : WSAECONNREFUSED;
            }
        }
    }
    if (code != 0) {
        closesocket(socket);
        error = SocketError(code);
        return INVALID_SOCKET;
    }
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return socket;
}

} // namespace

std::optional<TcpSocket> TcpSocket::Connect(const std::string& host, const std::string& service,
                                            std::chrono::milliseconds timeout,
                                            std::error_code& error) {
    if (!WinsockStarted()) {
        error = SocketError(WSASYSNOTREADY);
        return std::nullopt;
    }
    const SerialDeadline deadline = SerialClock::now() + timeout;
    std::optional<AddressList> lookup = CallWithin(*deadline, [host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        return getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0 ? AddressList(found)
                                                                               : AddressList();
    });
    if (!lookup) {
        error = RemotePortError::NameLookupTimedOut;
        return std::nullopt;
    }
    if (!*lookup) {
        error = RemotePortError::NameResolutionFailed;
        return std::nullopt;
    }
    const AddressList addresses = std::move(*lookup);
    error = RemotePortError::ConnectTimedOut;
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
        if (SerialClock::now() >= *deadline) {
            error = RemotePortError::ConnectTimedOut;
            break;
        }
        const SOCKET socket = ConnectTo(*address, deadline, error);
        if (socket != INVALID_SOCKET) {
            error.clear();
            return TcpSocket(static_cast<std::intptr_t>(socket));
        }
    }
    return std::nullopt;
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_socket(other.m_socket) {
    other.m_socket = kNoSocket;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        if (m_socket != kNoSocket) {
            closesocket(ToSocket(m_socket));
        }
        m_socket = other.m_socket;
        other.m_socket = kNoSocket;
    }
    return *this;
}

TcpSocket::~TcpSocket() {
    if (m_socket != kNoSocket) {
        closesocket(ToSocket(m_socket));
    }
}

SocketSend TcpSocket::Send(const std::uint8_t* data, std::size_t count, SerialDeadline deadline) {
    const SOCKET socket = ToSocket(m_socket);
    std::size_t sent = 0;
    while (sent < count) {
        const int result =
            send(socket, reinterpret_cast<const char*>(data + sent), CallCount(count - sent), 0);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
        } else if (result == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            if (WaitFor(socket, true, deadline) != Readiness::Ready) {
                break;
            }
        } else {
            return {.count = sent, .closed = true}; // reset or ended: the connection is gone
        }
    }
    return {.count = sent, .closed = false};
}

SocketReceive TcpSocket::Receive(std::uint8_t* buffer, std::size_t capacity,
                                 SerialDeadline deadline) {
    const SOCKET socket = ToSocket(m_socket);
    for (;;) {
        if (WaitFor(socket, false, deadline) == Readiness::TimedOut) {
            return {};
        }
        const int result = recv(socket, reinterpret_cast<char*>(buffer), CallCount(capacity), 0);
        if (result > 0) {
            return {.count = static_cast<std::size_t>(result), .closed = false};
        }
        if (result == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            continue;
        }
        return {.count = 0, .closed = true};
    }
}

bool TcpSocket::WaitReady(bool forWrite, SerialDeadline deadline) const {
    return WaitFor(ToSocket(m_socket), forWrite, deadline) != Readiness::TimedOut;
}

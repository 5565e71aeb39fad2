// TcpSocket on BSD sockets. The socket stays non-blocking; every wait is a poll() with the
// deadline's time left.
#include "link/tcp_socket.h"

#include "link/call_within.h"
#include "link/remote_port_error.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::intptr_t kNoSocket = -1;

struct AddressListDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// What getaddrinfo() gave: its code, errno for EAI_SYSTEM, and the addresses found.
struct Lookup {
    int code = 0;
    int systemError = 0;
    AddressList addresses;
};

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code ConnectError(int code) {
    if (code == ECONNREFUSED) {
        return RemotePortError::ConnectionRefused;
    }
    if (code == ETIMEDOUT) {
        return RemotePortError::ConnectTimedOut;
    }
    return {code, std::generic_category()};
}

// Waits until fd is ready for events or has an error or hang-up to report; false when the
// deadline passed first.
bool WaitFor(int fd, short events, SerialDeadline deadline) {
    for (;;) {
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        const int ready = ::poll(&entry, 1, WaitMilliseconds(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// One attempt on one address: a connected, non-blocking socket, or -1 with error set.
int ConnectTo(const addrinfo& address, SerialDeadline deadline, std::error_code& error) {
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = LastError();
        return -1;
    }
    int code = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        code = errno;
        if (code == EINPROGRESS) {
            socklen_t length = sizeof code;
            code =
                WaitFor(fd, POLLOUT, deadline)
                    ? (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) == 0 ? code : errno)
                    : ETIMEDOUT;
        }
    }
    if (code != 0) {
        ::close(fd);
        error = ConnectError(code);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

} // namespace

std::optional<TcpSocket> TcpSocket::Connect(const std::string& host, const std::string& service,
                                            std::chrono::milliseconds timeout,
                                            std::error_code& error) {
    const SerialDeadline deadline = SerialClock::now() + timeout;
    std::optional<Lookup> lookup = CallWithin(*deadline, [host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        Lookup result;
        result.code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        result.systemError = errno;
        result.addresses.reset(found);
        return result;
    });
    if (!lookup) {
        error = RemotePortError::NameLookupTimedOut;
        return std::nullopt;
    }
    if (lookup->code != 0) {
        error = lookup->code == EAI_SYSTEM
                    ? std::error_code(lookup->systemError, std::generic_category())
                    : std::error_code(RemotePortError::NameResolutionFailed);
        return std::nullopt;
    }
    const AddressList addresses = std::move(lookup->addresses);
    error = RemotePortError::ConnectTimedOut;
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
        if (SerialClock::now() >= *deadline) {
            error = RemotePortError::ConnectTimedOut;
            break;
        }
        const int fd = ConnectTo(*address, deadline, error);
        if (fd >= 0) {
            error.clear();
            return TcpSocket(fd);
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
            ::close(static_cast<int>(m_socket));
        }
        m_socket = other.m_socket;
        other.m_socket = kNoSocket;
    }
    return *this;
}

TcpSocket::~TcpSocket() {
    if (m_socket != kNoSocket) {
        ::close(static_cast<int>(m_socket));
    }
}

SocketSend TcpSocket::Send(const std::uint8_t* data, std::size_t count, SerialDeadline deadline) {
    const int fd = static_cast<int>(m_socket);
    std::size_t sent = 0;
    while (sent < count) {
        // MSG_NOSIGNAL: a connection the server dropped fails the call instead of killing us.
        const ssize_t result = ::send(fd, data + sent, count - sent, MSG_NOSIGNAL);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
        } else if (result < 0 && errno == EINTR) {
            continue;
        } else if (result < 0 && errno == EAGAIN) {
            if (!WaitFor(fd, POLLOUT, deadline)) {
                break;
            }
        } else {
            return {.count = sent, .closed = true}; // EPIPE, ECONNRESET: the connection is gone
        }
    }
    return {.count = sent, .closed = false};
}

SocketReceive TcpSocket::Receive(std::uint8_t* buffer, std::size_t capacity,
                                 SerialDeadline deadline) {
    const int fd = static_cast<int>(m_socket);
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline)) {
            return {};
        }
        const ssize_t result = ::recv(fd, buffer, capacity, 0);
        if (result > 0) {
            return {.count = static_cast<std::size_t>(result), .closed = false};
        }
        if (result < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return {.count = 0, .closed = true};
    }
}

bool TcpSocket::WaitReady(bool forWrite, SerialDeadline deadline) const {
    return WaitFor(static_cast<int>(m_socket), forWrite ? POLLOUT : POLLIN, deadline);
}

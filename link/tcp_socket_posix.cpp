// The socket calls of TcpSocket on BSD sockets; every wait is a poll() with the deadline's time
// left.
#include "link/tcp_socket_os.h"

#include "link/call_within.h"
#include "link/remote_port_error.h"

#include <cerrno>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tcp_os {

const std::intptr_t kNoSocket = -1;

namespace {

// What getaddrinfo() gave: its code, errno for EAI_SYSTEM, and the addresses found.
struct Lookup {
    int code = 0;
    // Kept beside the code because errno belongs to the thread that made the call and later calls
    // may change it.
    int systemError = 0;
    AddressList addresses;
};

std::error_code ConnectError(int code) {
    if (code == ECONNREFUSED) {
        return RemotePortError::ConnectionRefused;
    }
    if (code == ETIMEDOUT) {
        return RemotePortError::ConnectTimedOut;
    }
    return {code, std::generic_category()};
}

// One poll() call. False means a signal cut it short and readiness was left untouched; true means
// readiness holds the outcome. An error or hang-up on the socket also makes poll() return above 0,
// so it counts as Ready and the next socket call reports it.
bool PollFor(int fd, short events, SerialDeadline deadline, Readiness& readiness) {
    pollfd entry{.fd = fd, .events = events, .revents = 0};
    const int ready = ::poll(&entry, 1, WaitMilliseconds(deadline));
    if (ready < 0 && errno == EINTR) {
        return false;
    }
    readiness = ready > 0 ? Readiness::Ready : ready == 0 ? Readiness::TimedOut : Readiness::Failed;
    return true;
}

// Must run straight after the socket call, since it reads errno. errno means something only for a
// negative result; a 0 from recv() goes past both errno tests and becomes Closed.
TransferResult ResultOf(ssize_t result) {
    if (result > 0) {
        return {.transfer = Transfer::Moved, .count = static_cast<std::size_t>(result)};
    }
    if (result < 0 && errno == EINTR) {
        return {.transfer = Transfer::Interrupted};
    }
    if (result < 0 && errno == EAGAIN) {
        return {.transfer = Transfer::WouldBlock};
    }
    return {.transfer = Transfer::Closed}; // EPIPE, ECONNRESET, or the peer's end
}

} // namespace

void AddressListDeleter::operator()(addrinfo* list) const {
    ::freeaddrinfo(list);
}

std::optional<AddressList> Resolve(const std::string& host, const std::string& service,
                                   SerialClock::time_point deadline, std::error_code& error) {
    // The strings are captured by copy, so the lookup does not depend on the caller's references.
    std::optional<Lookup> lookup = CallWithin(deadline, [host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // The service has to be a port number such as "2217"; a service name fails the lookup.
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        Lookup result;
        result.code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        result.systemError = errno;
        // Ownership passes to the result at once, so the list is freed even if nobody takes the
        // result.
        result.addresses.reset(found);
        return result;
    });
    if (!lookup) {
        error = RemotePortError::NameLookupTimedOut;
        return std::nullopt;
    }
    if (lookup->code != 0) {
        // Only EAI_SYSTEM leaves its reason in errno; the other codes are getaddrinfo's own and
        // become NameResolutionFailed.
        error = lookup->code == EAI_SYSTEM
                    ? std::error_code(lookup->systemError, std::generic_category())
                    : std::error_code(RemotePortError::NameResolutionFailed);
        return std::nullopt;
    }
    // The move must be spelled out: the list is a member of a local, not a local itself, and
    // cannot be copied.
    return std::move(lookup->addresses);
}

const addrinfo* NextAddress(const addrinfo& address) {
    return address.ai_next;
}

std::intptr_t ConnectTo(const addrinfo& address, SerialDeadline deadline, std::error_code& error) {
    // Non-blocking from the start, so that connect() returns at once and the deadline governs the
    // wait.
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = {errno, std::generic_category()};
        return kNoSocket;
    }
    int code = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        code = errno;
        if (code == EINPROGRESS) {
            socklen_t length = sizeof code;
            // Writability only says that the attempt is over; SO_ERROR says how it ended. On a
            // refusal poll() reports the socket ready, SO_ERROR yields ECONNREFUSED and
            // ConnectError() turns that into ConnectionRefused. A 0 means connected.
            code =
                WaitFor(fd, true, deadline) != Readiness::TimedOut
                    ? (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) == 0 ? code : errno)
                    : ETIMEDOUT;
        }
    }
    if (code != 0) {
        ::close(fd);
        error = ConnectError(code);
        return kNoSocket;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void CloseSocket(std::intptr_t socket) {
    ::close(static_cast<int>(socket));
}

Readiness WaitFor(std::intptr_t socket, bool forWrite, SerialDeadline deadline) {
    Readiness readiness = Readiness::Failed;
    // Each round works out the time left afresh, so signals do not stretch the wait.
    while (!PollFor(static_cast<int>(socket), forWrite ? POLLOUT : POLLIN, deadline, readiness)) {
    }
    return readiness;
}

TransferResult SendSome(std::intptr_t socket, const std::uint8_t* data, std::size_t count) {
    // MSG_NOSIGNAL: a connection the server dropped fails the call instead of killing us.
    return ResultOf(::send(static_cast<int>(socket), data, count, MSG_NOSIGNAL));
}

TransferResult ReceiveSome(std::intptr_t socket, std::uint8_t* buffer, std::size_t capacity) {
    // The capacity must be above 0: an empty buffer also makes recv() return 0, which would read
    // as the peer's end.
    return ResultOf(::recv(static_cast<int>(socket), buffer, capacity, 0));
}

} // namespace tcp_os

// The socket calls of TcpSocket on Winsock; every wait is a select() with the deadline's time
// left.
#include "link/tcp_socket_os.h"

#include "link/call_within.h"
#include "link/remote_port_error.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <limits>

namespace tcp_os {

// INVALID_SOCKET is an unsigned value with all bits set; the cast makes it -1, and the same cast
// on a SOCKET keeps comparisons with it valid.
const std::intptr_t kNoSocket = static_cast<std::intptr_t>(INVALID_SOCKET);

namespace {

// Winsock is started once for the process and left running until it ends.
bool WinsockStarted() {
    // A local static is initialised once even when several threads arrive together. A failed start
    // is remembered too: later calls return false without trying again.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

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

// Winsock takes lengths as int, so a larger buffer is cut to what one call can carry. Of
// 3,000,000,000 bytes the first send is offered 2,147,483,647; TcpSocket::Send() comes back for
// the rest by the count returned.
int CallCount(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

// Has to follow the socket call directly, before another Winsock call replaces the last error. A
// result of 0 is not an error and falls through to Closed.
TransferResult ResultOf(int result) {
    if (result > 0) {
        return {.transfer = Transfer::Moved, .count = static_cast<std::size_t>(result)};
    }
    if (result == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        return {.transfer = Transfer::WouldBlock};
    }
    return {.transfer = Transfer::Closed}; // reset, or the peer's end
}

} // namespace

void AddressListDeleter::operator()(addrinfo* list) const {
    freeaddrinfo(list);
}

std::optional<AddressList> Resolve(const std::string& host, const std::string& service,
                                   SerialClock::time_point deadline, std::error_code& error) {
    // Winsock calls fail before WSAStartup(), and Connect() resolves before it opens a socket, so
    // starting it here is early enough for both.
    if (!WinsockStarted()) {
        error = SocketError(WSASYSNOTREADY);
        return std::nullopt;
    }
    // Two levels of emptiness tell the failures apart: no value means the deadline passed, while a
    // value holding a null list means the lookup itself failed.
    std::optional<AddressList> lookup = CallWithin(deadline, [host, service] {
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
    return lookup;
}

const addrinfo* NextAddress(const addrinfo& address) {
    return address.ai_next;
}

// A failed connect shows in select's error set.
std::intptr_t ConnectTo(const addrinfo& address, SerialDeadline deadline, std::error_code& error) {
    const SOCKET socket = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (socket == INVALID_SOCKET) {
        error = SocketError(WSAGetLastError());
        return kNoSocket;
    }
    // Set before connect(), which then returns WSAEWOULDBLOCK instead of blocking past the
    // deadline.
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    int code = 0;
    if (connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) {
            const Readiness readiness = WaitFor(static_cast<std::intptr_t>(socket), true, deadline);
            // WSAEWOULDBLOCK only meant that the attempt was under way. Cleared here, code stays 0
            // when the socket became writable, which is the connected case.
            code = 0;
            if (readiness == Readiness::TimedOut) {
                code = WSAETIMEDOUT;
            } else if (readiness == Readiness::Failed) {
                int length = sizeof code;
                getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length);
                // The wait has already shown a failure, so a 0 here must not pass for success; a
                // refusal is reported in its place.
                code = code != 0 ? code : WSAECONNREFUSED;
            }
        }
    }
    // The reason is already in code, so closesocket() may change the last error without harm.
    if (code != 0) {
        closesocket(socket);
        error = SocketError(code);
        return kNoSocket;
    }
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return static_cast<std::intptr_t>(socket);
}

void CloseSocket(std::intptr_t socket) {
    closesocket(ToSocket(socket));
}

// The socket goes into the error set as well as the wanted one, because a failed connect never
// makes it writable and would otherwise look like a timeout. select() overwrites both sets, so
// they are built anew for each call.
Readiness WaitFor(std::intptr_t handle, bool forWrite, SerialDeadline deadline) {
    const SOCKET socket = ToSocket(handle);
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(socket, &wanted);
    FD_SET(socket, &failed);
    const int milliseconds = WaitMilliseconds(deadline);
    // 2500 ms becomes 2 s and 500,000 us. A negative number of milliseconds means no limit:
    // select() then gets a null pointer and this value goes unused.
    timeval left{.tv_sec = milliseconds / 1000, .tv_usec = (milliseconds % 1000) * 1000};
    const int ready = select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr, &failed,
                             milliseconds < 0 ? nullptr : &left);
    if (ready == 0) {
        return Readiness::TimedOut;
    }
    // Ready wins when the socket is in both sets. Failed covers a socket in the error set alone
    // and a select() call that itself failed.
    return ready > 0 && FD_ISSET(socket, &wanted) ? Readiness::Ready : Readiness::Failed;
}

TransferResult SendSome(std::intptr_t socket, const std::uint8_t* data, std::size_t count) {
    return ResultOf(
        send(ToSocket(socket), reinterpret_cast<const char*>(data), CallCount(count), 0));
}

TransferResult ReceiveSome(std::intptr_t socket, std::uint8_t* buffer, std::size_t capacity) {
    return ResultOf(
        recv(ToSocket(socket), reinterpret_cast<char*>(buffer), CallCount(capacity), 0));
}

} // namespace tcp_os

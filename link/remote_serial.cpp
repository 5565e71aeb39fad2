/*
 * Gives remote ports the open, read, write, settings and close calls of a serial port. OpenPort
 * builds a chain from the address: a TCP socket, TLS around it when asked for, and a RemoteLink on
 * top, which it stores in m_ports under the socket's handle. The other calls look the record up
 * with Find and work on its link or its stored settings and time-outs. m_mutex guards the map
 * alone and is not held during network traffic, so a slow port does not hold up the others.
 */
#include "link/remote_serial.h"

#include "link/link_error.h"
#include "link/remote_port_address.h"
#include "link/remote_port_error.h"
#include "link/tls_client.h"

#include <string>

RemoteSerial::RemoteSerial(RemoteLinkFactory makeLink, RemotePortTimeouts timeouts)
    : m_makeLink(std::move(makeLink)), m_timeouts(timeouts) {}

PortHandle RemoteSerial::OpenPort(const std::string& path, std::error_code& error,
                                  const SerialNoteSink& notes) {
    const std::optional<RemotePortAddress> address = ParseRemotePortAddress(path);
    if (!address) {
        error = RemotePortError::InvalidAddress;
        return kInvalidPortHandle;
    }
    // The client's files are checked before the server hears of this client.
    std::unique_ptr<TlsClient> tls;
    if (address->tls) {
        tls = TlsClient::Make(CurrentTlsClientSettings(), error);
        if (!tls) {
            return kInvalidPortHandle;
        }
    }
    std::optional<TcpSocket> socket =
        TcpSocket::Connect(address->host, address->service, m_timeouts.connect, error);
    if (!socket) {
        return kInvalidPortHandle;
    }
    // The port's own remarks go to the sink of the one who opened it, never to another port's.
    const RemoteNote note = [notes](std::string_view text) {
        // The sink may be empty, and calling an empty one would fail.
        if (notes) {
            notes(text);
        }
    };
    note("connected to " + address->host + " port " + address->service);
    // Taken before either branch below moves the socket away; the number stays the key of the port
    // for its whole life.
    const PortHandle handle = socket->Handle();
    std::unique_ptr<ByteStream> stream;
    if (tls) {
        stream = tls->Start(std::move(*socket), address->host, m_timeouts.handshake, note, error);
        if (!stream) {
            return kInvalidPortHandle;
        }
    } else {
        stream = std::make_unique<TcpSocket>(std::move(*socket));
    }
    // Of the parsed address only host, service and tls are used in this function; which protocol
    // runs over the stream is up to the factory.
    std::unique_ptr<RemoteLink> link = m_makeLink(std::move(stream), note, m_timeouts, error);
    if (!link) {
        return kInvalidPortHandle;
    }
    error.clear();
    const std::scoped_lock lock(m_mutex);
    // Settings and time-outs start as default values, so GetLineSettings before any
    // SetLineSettings returns those and not what the server uses.
    m_ports[handle] = std::make_shared<Port>(Port{std::move(link), {}, {}});
    return handle;
}

namespace {

// The reason a link operation failed: the connection ended, or the server did not go along.
std::error_code LinkFailure(const RemoteLink& link) {
    const std::error_code failure = link.Failure();
    // The fallback matters: an empty error_code would make a failed purge look like a success to
    // the caller.
    return failure ? failure : std::make_error_code(std::errc::io_error);
}

} // namespace

std::error_code RemoteSerial::PurgePort(PortHandle port) {
    const auto found = Find(port);
    if (!found) {
        return LinkError::PortNotOpen;
    }
    // The link reports a count in any case; this call has no use for it, while PurgeInput hands it
    // on.
    std::size_t discarded = 0;
    return found->link->Purge(true, discarded) ? std::error_code() : LinkFailure(*found->link);
}

std::error_code RemoteSerial::PurgeInput(PortHandle port, std::size_t& discarded) {
    const auto found = Find(port);
    if (!found) {
        return LinkError::PortNotOpen;
    }
    // Set to zero only once the port is found; with PortNotOpen the caller's value stays as it
    // was.
    discarded = 0;
    return found->link->Purge(false, discarded) ? std::error_code() : LinkFailure(*found->link);
}

std::error_code RemoteSerial::GetLineSettings(PortHandle port, SerialLineSettings& settings) {
    const auto found = Find(port);
    if (!found) {
        return LinkError::PortNotOpen;
    }
    settings = found->settings;
    return {};
}

std::error_code RemoteSerial::SetLineSettings(PortHandle port, const SerialLineSettings& settings) {
    const auto found = Find(port);
    if (!found) {
        return LinkError::PortNotOpen;
    }
    if (!found->link->ApplyLineSettings(settings)) {
        // A failure recorded by the link explains the refusal better than SettingsRefused, which
        // is left for a link that still works but did not take the settings.
        const std::error_code failure = found->link->Failure();
        return failure ? failure : make_error_code(LinkError::SettingsRefused);
    }
    // Stored only after the link accepted them, so GetLineSettings keeps returning the last
    // accepted settings when a change fails.
    found->settings = settings;
    return {};
}

std::error_code RemoteSerial::GetTimeouts(PortHandle port, SerialTimeouts& timeouts) {
    const auto found = Find(port);
    if (!found) {
        return LinkError::PortNotOpen;
    }
    timeouts = found->timeouts;
    return {};
}

std::error_code RemoteSerial::SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) {
    const auto found = Find(port);
    if (!found) {
        return LinkError::PortNotOpen;
    }
    // Nothing is sent to the server: the values take effect in the deadlines of later WritePort
    // and ReadPort calls.
    found->timeouts = timeouts;
    return {};
}

std::size_t RemoteSerial::WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                                    std::error_code& error) {
    error.clear();
    const auto found = Find(port);
    if (!found) {
        error = LinkError::PortNotOpen;
        return 0;
    }
    // A link that has already failed is reported at once, without trying to send.
    if (const std::error_code failure = found->link->Failure()) {
        error = failure;
        return 0;
    }
    const SerialTimeouts& timeouts = found->timeouts;
    const std::size_t sent = found->link->Send(
        data, count,
        TotalDeadline(SerialClock::now(), count, timeouts.writePerByte, timeouts.writeConstant));
    if (sent < count) {
        // Failure() may be empty here, so a short count with a clear error means that the link did
        // not fail but did not send everything by the deadline.
        error = found->link->Failure();
    }
    return sent;
}

std::size_t RemoteSerial::ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                                   std::error_code& error) {
    error.clear();
    const auto found = Find(port);
    if (!found) {
        error = LinkError::PortNotOpen;
        return 0;
    }
    RemoteLink& link = *found->link;
    // Unlike WritePort, this asks the link before looking at its failure. A read that fills the
    // buffer returns without an error even if the link has failed meanwhile; a later short read
    // reports it.
    const std::size_t received =
        ReadWithTimeouts(found->timeouts, buffer, count,
                         [&link](std::uint8_t* into, std::size_t room, SerialDeadline deadline) {
                             return link.Receive(into, room, deadline);
                         });
    if (received < count) {
        error = link.Failure();
    }
    return received;
}

void RemoteSerial::ClosePort(PortHandle port) {
    // The connection closes with the last user of the record.
    const std::scoped_lock lock(m_mutex);
    m_ports.erase(port);
}

// Returns a shared owner rather than a reference into the map: an operation goes on with its
// record after the lock is released, even if ClosePort erases the entry in the meantime. Null for
// a handle that is unknown or already closed, which callers turn into PortNotOpen.
std::shared_ptr<RemoteSerial::Port> RemoteSerial::Find(PortHandle port) {
    const std::scoped_lock lock(m_mutex);
    const auto found = m_ports.find(port);
    return found == m_ports.end() ? nullptr : found->second;
}

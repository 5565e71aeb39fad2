// A port on a serial server across the network, reached over TCP. This class does what both
// kinds of remote port share: the address, the connection, the handles and the time-out
// semantics of a local port. The kind's RemoteLink does its protocol on the connection.
#pragma once

#include "link/remote_port_timeouts.h"
#include "link/serial_api.h"
#include "link/serial_timing.h"
#include "link/tcp_socket.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

// Passes a remark on to whatever log the serial layer has been given.
using RemoteNote = std::function<void(std::string_view note)>;

class RemoteLink {
  public:
    virtual ~RemoteLink() = default;
    // Waits until data bytes are there, then takes up to capacity of them; 0 when the deadline
    // passed first or the connection has ended.
    virtual std::size_t Receive(std::uint8_t* buffer, std::size_t capacity,
                                SerialDeadline deadline) = 0;
    virtual std::size_t Send(const std::uint8_t* data, std::size_t count,
                             SerialDeadline deadline) = 0;
    // Drops the data not read yet, adding its count to discarded; withOutput also what the
    // server has still to send on to the device.
    virtual bool Purge(bool withOutput, std::size_t& discarded) = 0;
    virtual bool ApplyLineSettings(const SerialLineSettings& settings) = 0;
    // Why nothing more can come from this link (the server ended the connection, or broke the
    // protocol); empty while it works.
    virtual std::error_code Failure() const = 0;
};

// Makes the kind's link on a fresh connection (TCP, or TLS on it), negotiating what the kind needs
// within timeouts.negotiation. Null, with error set, when the server does not go along.
using RemoteLinkFactory = std::function<std::unique_ptr<RemoteLink>(
    std::unique_ptr<ByteStream> stream, const RemoteNote& note, const RemotePortTimeouts& timeouts,
    std::error_code& error)>;

class RemoteSerial final : public SerialApi {
  public:
    explicit RemoteSerial(RemoteLinkFactory makeLink, RemotePortTimeouts timeouts = {});

    // path: rfc2217://HOST:PORT or socket://HOST:PORT, or either with +tls: then TLS as
    // CurrentTlsClientSettings() says, before the kind's link.
    PortHandle OpenPort(const std::string& path, std::error_code& error,
                        const SerialNoteSink& notes) override;
    std::error_code PurgePort(PortHandle port) override;
    std::error_code PurgeInput(PortHandle port, std::size_t& discarded) override;
    // The server's far end may be a pseudo-terminal as well as a port with a wire.
    bool HasPhysicalLine(PortHandle /*port*/) override { return false; }
    std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) override;
    std::error_code SetLineSettings(PortHandle port, const SerialLineSettings& settings) override;
    std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override;
    std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override;
    std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                          std::error_code& error) override;
    std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                         std::error_code& error) override;
    void ClosePort(PortHandle port) override;

  private:
    struct Port {
        std::unique_ptr<RemoteLink> link;
        SerialLineSettings settings; // as last applied
        SerialTimeouts timeouts;
    };

    std::shared_ptr<Port> Find(PortHandle port);

    const RemoteLinkFactory m_makeLink;
    const RemotePortTimeouts m_timeouts;
    std::mutex m_mutex;
    std::map<PortHandle, std::shared_ptr<Port>> m_ports;
};

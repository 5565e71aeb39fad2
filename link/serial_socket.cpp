// socket://HOST:PORT: the serial server's port as a plain TCP byte stream. Line settings and
// purges of the server's buffers have no way to the server; its own configuration applies.
#include "link/remote_port_error.h"
#include "link/remote_serial.h"
#include "link/serial_backends.h"

#include <array>

namespace {

constexpr std::size_t kDrainChunk = 4096;
constexpr std::chrono::milliseconds kPurgeDrainLimit{20};

// Both transfers share one latch, m_closed. The first Receive or Send that finds the stream closed
// sets it and writes the note. From then on both return 0 without touching the stream, so the loss
// is noted once. Nothing resets it, so a new connection needs a new link.
class RawSocketLink final : public RemoteLink {
  public:
    RawSocketLink(std::unique_ptr<ByteStream> stream, RemoteNote note)
        : m_stream(std::move(stream)), m_note(std::move(note)) {}

    std::size_t Receive(std::uint8_t* buffer, std::size_t capacity,
                        SerialDeadline deadline) override {
        if (m_closed) {
            return 0;
        }
        const SocketReceive received = m_stream->Receive(buffer, capacity, deadline);
        if (received.closed) {
            m_closed = true;
            m_note("the server closed the connection");
        }
        // Bytes reported together with the close still reach the caller; only the next call
        // returns 0.
        return received.count;
    }

    std::size_t Send(const std::uint8_t* data, std::size_t count,
                     SerialDeadline deadline) override {
        if (m_closed) {
            return 0;
        }
        const SocketSend sent = m_stream->Send(data, count, deadline);
        if (sent.closed) {
            m_closed = true;
            m_note("the connection broke while sending");
        }
        return sent.count;
    }

    // Only the bytes that have arrived here can be dropped; a server that keeps sending is
    // drained for kPurgeDrainLimit at most.
    bool Purge(bool /*withOutput*/, std::size_t& discarded) override {
        std::array<std::uint8_t, kDrainChunk> drain;
        const SerialClock::time_point until = SerialClock::now() + kPurgeDrainLimit;
        while (SerialClock::now() < until) {
            // A deadline of now takes what is already here instead of waiting for more. With 10000
            // bytes waiting, it takes at least three rounds of up to 4096, then a 0 ends the loop.
            const std::size_t taken = Receive(drain.data(), drain.size(), SerialClock::now());
            if (taken == 0) {
                break;
            }
            discarded += taken;
        }
        // A close found while draining makes the purge fail, though discarded already includes the
        // bytes dropped before it.
        return !m_closed;
    }

    bool ApplyLineSettings(const SerialLineSettings& settings) override {
        if (!m_settingsNoted) {
            m_settingsNoted = true;
            m_note("raw TCP: the line settings (" + std::to_string(settings.baudRate) +
                   " baud ...) are the server's business and are not sent");
        }
        // True even on a closed link; the loss shows through Failure instead.
        return true;
    }

    std::error_code Failure() const override {
        if (!m_closed) {
            return {};
        }
        const std::error_code reason = m_stream->EndReason();
        // The stream's own reason wins; the general one stands in when it has none, so a closed
        // link never reports success.
        return reason ? reason : make_error_code(RemotePortError::ConnectionLost);
    }

  private:
    std::unique_ptr<ByteStream> m_stream;
    RemoteNote m_note;
    bool m_closed = false;
    bool m_settingsNoted = false;
};

std::unique_ptr<RemoteLink> MakeRawSocketLink(std::unique_ptr<ByteStream> stream,
                                              const RemoteNote& note,
                                              const RemotePortTimeouts& /*timeouts*/,
                                              std::error_code& /*error*/) {
    // There is nothing to negotiate, so this step cannot fail and error stays untouched.
    return std::make_unique<RawSocketLink>(std::move(stream), note);
}

} // namespace

SerialApi& RawSocketSerial() {
    // Built on the first call and shared by all callers.
    static RemoteSerial serial(MakeRawSocketLink);
    return serial;
}

std::unique_ptr<SerialApi> MakeRawSocketSerial(const RemotePortTimeouts& timeouts) {
    return std::make_unique<RemoteSerial>(MakeRawSocketLink, timeouts);
}

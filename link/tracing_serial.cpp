/*
 * Wraps another SerialApi and logs opens, closes, frames, dropped input and remarks, while results
 * and errors go back to the caller as the inner layer gave them. WritePort remembers the request
 * and restarts the echo check; each ReadPort after it hands its bytes to NoteEcho, which compares
 * them with that request once enough have come. This state is kept once per object, not per port.
 */
#include "link/tracing_serial.h"

#include "link/frame_description.h"

#include <algorithm>
#include <array>
#include <cstdio>

// Both references are kept, not owned, so the inner layer and the stream must outlive this object.
TracingSerial::TracingSerial(SerialApi& inner, std::ostream& log) : m_inner(inner), m_log(log) {}

PortHandle TracingSerial::OpenPort(const std::string& path, std::error_code& error,
                                   const SerialNoteSink& /*notes*/) {
    // Notes given during this call are logged ahead of the open line.
    const PortHandle port = m_inner.OpenPort(
        path, error, [this](std::string_view note) { Log("note: " + std::string(note)); });
    Log("open " + path + ": " + (port == kInvalidPortHandle ? error.message() : "ok"));
    return port;
}

std::error_code TracingSerial::PurgePort(PortHandle port) {
    return m_inner.PurgePort(port);
}

std::error_code TracingSerial::PurgeInput(PortHandle port, std::size_t& discarded) {
    const std::error_code error = m_inner.PurgeInput(port, discarded);
    if (discarded > 0) {
        Log("purge: " + std::to_string(discarded) + " unread bytes that answered nothing dropped");
    }
    return error;
}

bool TracingSerial::HasPhysicalLine(PortHandle port) {
    return m_inner.HasPhysicalLine(port);
}

std::error_code TracingSerial::GetLineSettings(PortHandle port, SerialLineSettings& settings) {
    return m_inner.GetLineSettings(port, settings);
}

std::error_code TracingSerial::SetLineSettings(PortHandle port,
                                               const SerialLineSettings& settings) {
    return m_inner.SetLineSettings(port, settings);
}

std::error_code TracingSerial::GetTimeouts(PortHandle port, SerialTimeouts& timeouts) {
    return m_inner.GetTimeouts(port, timeouts);
}

std::error_code TracingSerial::SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) {
    return m_inner.SetTimeouts(port, timeouts);
}

std::size_t TracingSerial::WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                                     std::error_code& error) {
    const std::size_t written = m_inner.WritePort(port, data, count, error);
    const FrameBytes frame(data, count);
    m_lastRequest.assign(frame.begin(), frame.end());
    // Bytes kept from before would be matched against the wrong request.
    m_readSinceRequest.clear();
    m_echoNoted = false;
    std::string event = "TX " + HexDump(frame) + " | " + DescribeRequest(frame);
    if (written != count) {
        event += " (only " + std::to_string(written) + " of " + std::to_string(count) +
                 " bytes written)";
    }
    if (error) {
        event += " (" + error.message() + ")";
    }
    Log(event);
    return written;
}

std::size_t TracingSerial::ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                                    std::error_code& error) {
    const std::size_t received = m_inner.ReadPort(port, buffer, count, error);
    const FrameBytes answer(buffer, received);
    Log("RX " + (received == 0 ? std::string("-") : HexDump(answer)) + " | " +
        DescribeAnswer(answer) + (error ? " (" + error.message() + ")" : std::string()));
    NoteEcho(answer);
    return received;
}

// An echo can arrive in pieces, so bytes are gathered until there are as many as the request has.
// With an 8-byte request and reads of 5 and 6 bytes, the first leaves room for 3, the second adds
// 3 of its 6, and the comparison runs then.
void TracingSerial::NoteEcho(FrameBytes received) {
    // Cannot wrap below zero: WritePort empties the gathered bytes, and no more than room is added
    // here.
    const std::size_t room = m_lastRequest.size() - m_readSinceRequest.size();
    const std::size_t taken = std::min(room, received.size());
    m_readSinceRequest.insert(m_readSinceRequest.end(), received.begin(),
                              received.begin() + static_cast<std::ptrdiff_t>(taken));
    // Later reads leave the full buffer unchanged, so without the flag the same echo would be
    // logged again.
    if (!m_echoNoted && m_readSinceRequest.size() == m_lastRequest.size() &&
        BeginsWithEcho(m_readSinceRequest, m_lastRequest)) {
        m_echoNoted = true;
        Log("echo: the line returned the " + std::to_string(m_lastRequest.size()) +
            "-byte request; it was dropped and the answer read after it");
    }
}

void TracingSerial::ClosePort(PortHandle port) {
    m_inner.ClosePort(port);
    Log("port closed");
}

void TracingSerial::Remark(PortHandle /*port*/, std::string_view remark) {
    Log("note: " + std::string(remark));
}

void TracingSerial::Log(std::string_view event) {
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - m_start;
    // The stamp takes 16 characters below 1,000,000 ms and widens after that; snprintf never
    // writes past the array.
    std::array<char, 24> stamp{};
    std::snprintf(stamp.data(), stamp.size(), "[%10.3f ms] ", elapsed.count());
    // Flushed on each event, so the log reaches up to the last one even if the program ends
    // abruptly.
    m_log << (std::string(stamp.data()) + std::string(event) + "\n") << std::flush;
}

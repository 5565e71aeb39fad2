#include "support/scripted_serial.h"

#include "link/frame.h"
#include "link/link_error.h"

#include <algorithm>

#include <thread>

namespace {
// No method here looks at the handle it is given, so the value matters only to callers.
constexpr PortHandle kScriptedHandle = 7;
// Longer than any request takes to cross a wire at 115200 baud.
constexpr auto kWireCrossing = std::chrono::milliseconds(5);
} // namespace

ScriptedSerial::ScriptedSerial(Script script, std::error_code openError)
    : m_script(std::move(script)), m_openError(openError) {}

PortHandle ScriptedSerial::OpenPort(const std::string&, std::error_code& error,
                                    const SerialNoteSink&) {
    error = m_openError;
    return m_openError ? kInvalidPortHandle : kScriptedHandle;
}

// Drops only the pending bytes; early bytes, silent reads and a pending error stay for the next
// reads.
std::error_code ScriptedSerial::PurgePort(PortHandle) {
    const std::scoped_lock lock(m_mutex);
    m_pending.clear();
    return m_lost;
}

std::error_code ScriptedSerial::PurgeInput(PortHandle port, std::size_t& discarded) {
    {
        // The count is taken before anything is cleared: 2 early and 6 pending bytes give 8. The
        // inner scope ends the lock because PurgePort takes the same mutex.
        const std::scoped_lock lock(m_mutex);
        discarded = m_early.size() + m_pending.size();
        m_early.clear();
    }
    return PurgePort(port);
}

bool ScriptedSerial::HasPhysicalLine(PortHandle) {
    const std::scoped_lock lock(m_mutex);
    return m_wire;
}

void ScriptedSerial::SimulateWire() {
    const std::scoped_lock lock(m_mutex);
    m_wire = true;
}

// The settings are left untouched here and in the three calls below, which fail only once the port
// is lost.
std::error_code ScriptedSerial::GetLineSettings(PortHandle, SerialLineSettings&) {
    return LostError();
}

std::error_code ScriptedSerial::SetLineSettings(PortHandle, const SerialLineSettings&) {
    return LostError();
}

std::error_code ScriptedSerial::GetTimeouts(PortHandle, SerialTimeouts&) {
    return LostError();
}

std::error_code ScriptedSerial::SetTimeouts(PortHandle, const SerialTimeouts&) {
    return LostError();
}

std::size_t ScriptedSerial::WritePort(PortHandle, const std::uint8_t* data, std::size_t count,
                                      std::error_code& error) {
    const Bytes frame(data, data + count);
    int index = 0;
    {
        const std::scoped_lock lock(m_mutex);
        error = m_lost;
        if (error) {
            return 0;
        }
        index = static_cast<int>(m_written.size());
        m_written.push_back(frame);
    }
    ScriptedReply reply = m_script(frame, index);
    const std::scoped_lock lock(m_mutex);
    m_crossedAt = std::chrono::steady_clock::now() + kWireCrossing;
    m_early = std::move(reply.early);
    m_pending = std::move(reply.bytes);
    m_silentReads = reply.silentReads;
    m_pendingError = reply.error;
    m_later = std::move(reply.later);
    m_requestAt = m_now;
    return count;
}

std::size_t ScriptedSerial::ReadPort(PortHandle, std::uint8_t* buffer, std::size_t count,
                                     std::error_code& error) {
    const std::scoped_lock lock(m_mutex);
    ++m_reads;
    error.clear();
    if (!m_early.empty()) {
        const std::size_t taken = std::min(count, m_early.size());
        std::copy_n(m_early.begin(), taken, buffer);
        m_early.erase(m_early.begin(), m_early.begin() + static_cast<std::ptrdiff_t>(taken));
        return taken;
    }
    if (m_silentReads > 0) {
        --m_silentReads;
        m_now += kEmptyReadTime;
        return 0;
    }
    if (m_pending.empty() && !m_pendingError) {
        PassTimeUntilLater();
    }
    if (m_wire) {
        std::this_thread::sleep_until(m_crossedAt);
    }
    const std::size_t taken = std::min(count, m_pending.size());
    std::copy_n(m_pending.begin(), taken, buffer);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
    if (m_pending.empty() && m_pendingError && taken < count) {
        error = m_pendingError;
        if (IsPortLost(error)) {
            m_lost = error;
        }
        m_pendingError.clear();
    } else if (m_lost && taken == 0) {
        error = m_lost;
    }
    return taken;
}

void ScriptedSerial::ClosePort(PortHandle) {}

std::vector<Bytes> ScriptedSerial::Written() const {
    // The copy is made under the lock, so it stays as it is while another thread goes on writing.
    const std::scoped_lock lock(m_mutex);
    return m_written;
}

void ScriptedSerial::PassTimeUntilLater() {
    const auto waitedOut = m_now + kEmptyReadTime;
    if (m_later.empty() || m_requestAt + m_later.front().first > waitedOut) {
        m_now = waitedOut;
        return;
    }
    m_now = std::max(m_now, m_requestAt + m_later.front().first);
    m_pending = std::move(m_later.front().second);
    m_later.erase(m_later.begin());
}

std::chrono::steady_clock::time_point ScriptedSerial::Now() const {
    const std::scoped_lock lock(m_mutex);
    return m_now;
}

int ScriptedSerial::ReadCount() const {
    const std::scoped_lock lock(m_mutex);
    return m_reads;
}

std::error_code ScriptedSerial::LostError() const {
    const std::scoped_lock lock(m_mutex);
    return m_lost;
}

Bytes OnLine(std::span<const std::uint8_t> request) {
    Bytes line(request.begin(), request.end());
    // The checksum is worked out over the request alone and goes last, making the line one byte
    // longer than the request.
    line.push_back(FrameChecksum(request));
    return line;
}

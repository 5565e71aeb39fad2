// A serial port whose far end is a script, for tests that need a unit, a cable or a server to
// misbehave in one exact way without waiting out real time-outs. Each frame written asks the
// script for its reply; reads hand out the reply's bytes and then end short, as a read cut by
// the time-outs would, or fail with the reply's error once its bytes are taken.
#pragma once

#include "link/serial_api.h"
#include "support/bytes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

struct ScriptedReply {
    Bytes bytes;
    // After the bytes: the read fails with this, and so does every later call when it is a lost
    // port. Empty: the line goes quiet.
    std::error_code error{};
    // Bytes that arrive at once, ahead of bytes, as if left over from an earlier exchange: on a
    // line with a wire they come before the request can have crossed it.
    Bytes early{};
    // Reads that find nothing before bytes arrive, as with a unit that answers late: each one
    // stands for a read that waited out its time-outs.
    int silentReads = 0;
    // Frames the unit sends later, each this long after the request (as one that asks for more
    // time does), in the order given; their time passes on the line's clock (Now()).
    std::vector<std::pair<std::chrono::milliseconds, Bytes>> later{};
};

class ScriptedSerial final : public SerialApi {
  public:
    // Called with each frame written (checksum included) and the count of frames before it.
    using Script = std::function<ScriptedReply(std::span<const std::uint8_t> frame, int index)>;

    explicit ScriptedSerial(Script script, std::error_code openError = {});

    PortHandle OpenPort(const std::string& path, std::error_code& error,
                        const SerialNoteSink& notes) override;
    std::error_code PurgePort(PortHandle port) override;
    // discarded: the bytes of the latest reply that were not read.
    std::error_code PurgeInput(PortHandle port, std::size_t& discarded) override;
    bool HasPhysicalLine(PortHandle /*port*/) override;
    // Makes the line one with a wire: a reply's bytes then arrive only once the request can
    // have crossed it, its early bytes at once.
    void SimulateWire();
    std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) override;
    std::error_code SetLineSettings(PortHandle port, const SerialLineSettings& settings) override;
    std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override;
    std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override;
    std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                          std::error_code& error) override;
    std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                         std::error_code& error) override;
    void ClosePort(PortHandle port) override;

    // Every frame written so far.
    std::vector<Bytes> Written() const;
    int ReadCount() const;
    // The line's own clock: it stands still but for reads that find nothing, each of which
    // moves it on by the read's time-out (or to the next later frame, if that comes sooner).
    // Sessions measure their waits on it, so a test of a 30 s wait takes no real time.
    std::chrono::steady_clock::time_point Now() const;
    static constexpr std::chrono::milliseconds kEmptyReadTime{215};

  private:
    std::error_code LostError() const;
    // A read found nothing: the next later frame arrives, or the read's time-out passes.
    void PassTimeUntilLater();

    const Script m_script;
    const std::error_code m_openError;
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_written;
    bool m_wire = false;
    std::chrono::steady_clock::time_point m_crossedAt; // of the latest request
    Bytes m_early;
    Bytes m_pending;
    int m_silentReads = 0;
    std::vector<std::pair<std::chrono::milliseconds, Bytes>> m_later;
    std::chrono::steady_clock::time_point m_now{};
    std::chrono::steady_clock::time_point m_requestAt{};
    std::error_code m_pendingError;
    std::error_code m_lost;
    int m_reads = 0;
};

// The frame on the line for a request given without its checksum.
Bytes OnLine(std::span<const std::uint8_t> request);

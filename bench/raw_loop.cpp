#include "link/comport.h"
#include "link/frame.h"
#include "measurements.h"

#include <array>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Seconds ThreadCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return CpuTime(usage);
}

} // namespace

RawLoop TimeRawBlockLoop(const std::string& devicePath, int blocks, bool purgeBeforeEachBlock) {
    // The record only opens and configures the port, exactly as a session does.
    CComPort port;
    std::error_code reason;
    if (port.Open(devicePath, reason) != 0) {
        return {};
    }
    SerialApi& serial = port.m_serial;
    std::array<std::uint8_t, kBlockAnswerLength> answer{};
    // One frame written and its answer read, the input purged first when purge: the first
    // failure, if any. A loop on a failing line measures nothing.
    const auto exchange = [&](const std::vector<std::uint8_t>& frame, bool purge) {
        std::error_code error;
        if (purge) {
            std::size_t discarded = 0;
            error = serial.PurgeInput(port.m_hPort, discarded);
        }
        if (!error) {
            serial.WritePort(port.m_hPort, frame.data(), frame.size(), error);
        }
        if (!error) {
            serial.ReadPort(port.m_hPort, answer.data(), answer.size(), error);
        }
        return error;
    };
    if (exchange(WithChecksum(OpenSessionRequest()), false)) {
        return {};
    }

    std::vector<std::vector<std::uint8_t>> frames;
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    for (int block = 0; block < blocks; ++block) {
        frames.push_back(WithChecksum(TransferDataFrame(static_cast<std::uint16_t>(block), image)));
    }
    const auto start = Clock::now();
    const Seconds cpuAtStart = ThreadCpuTime();
    for (const auto& frame : frames) {
        if (exchange(frame, purgeBeforeEachBlock)) {
            return {};
        }
    }
    const RawLoop loop{.elapsed = Clock::now() - start, .cpu = ThreadCpuTime() - cpuAtStart};
    port.ClosePort();
    return loop;
}

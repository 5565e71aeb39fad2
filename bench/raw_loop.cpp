#include "link/comport.h"
#include "link/frame.h"
#include "measurements.h"

#include <array>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <std::size_t N>
std::vector<std::uint8_t> WithChecksum(const std::array<std::uint8_t, N>& frame) {
    std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    bytes.push_back(FrameChecksum(bytes));
    return bytes;
}

} // namespace

Seconds TimeRawBlockLoop(const std::string& devicePath, int blocks) {
    // The record only opens and configures the port, exactly as a session does.
    CComPort port;
    port.m_strPortPath = devicePath;
    if (port.Open() != 0) {
        return Seconds::zero();
    }
    SerialApi& serial = port.m_serial;
    std::array<std::uint8_t, BLOCK_ANSWER_LENGTH> answer{};
    const auto open = WithChecksum(OpenSessionRequest());
    serial.WritePort(port.m_hPort, open.data(), open.size());
    serial.ReadPort(port.m_hPort, answer.data(), answer.size());

    std::vector<std::vector<std::uint8_t>> frames;
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    for (int block = 0; block < blocks; ++block) {
        frames.push_back(WithChecksum(TransferDataFrame(static_cast<std::uint16_t>(block), image)));
    }
    const auto start = Clock::now();
    for (const auto& frame : frames) {
        serial.WritePort(port.m_hPort, frame.data(), frame.size());
        serial.ReadPort(port.m_hPort, answer.data(), answer.size());
    }
    const Seconds elapsed = Clock::now() - start;
    port.ClosePort();
    return elapsed;
}

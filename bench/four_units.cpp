/*
 * Runs one update session per virtual unit, all at once on threads of their own, and reduces them
 * to a combined block rate and the longest block phase. Each unit is reached directly or through
 * its own server, and all of them are set up before the first session starts.
 */
#include "measurements.h"
#include "ser2net_server.h"

#include <algorithm>
#include <future>
#include <memory>

std::optional<UnitsAtOnce> TimeUnitsAtOnce(const std::filesystem::path& image,
                                           std::optional<RemotePortKind> through, int count,
                                           bool paced, const std::optional<Ser2netTls>& tls) {
    std::vector<std::unique_ptr<VirtualUnit>> units;
    // Declared after the units, so the servers are destroyed before the devices they were given.
    std::vector<std::unique_ptr<Ser2netServer>> servers;
    std::vector<std::string> ports;
    VirtualUnitOptions options;
    options.paceAtLineRate = paced;
    for (int i = 0; i < count; ++i) {
        units.push_back(std::make_unique<VirtualUnit>(options));
        if (through) {
            servers.push_back(
                std::make_unique<Ser2netServer>(*through, units.back()->DevicePath(), tls));
            ports.push_back(servers.back()->PortName());
        } else {
            ports.push_back(units.back()->DevicePath());
        }
    }
    std::vector<std::future<SessionTiming>> sessions;
    for (const std::string& port : ports) {
        // The image can be captured by reference because each session is waited for below.
        sessions.push_back(std::async(
            std::launch::async, [&image, port] { return TimeUpdateSession(port, image, false); }));
    }
    int blocks = 0;
    Seconds longest{};
    bool complete = true;
    for (auto& session : sessions) {
        const SessionTiming timing = session.get();
        complete = complete && timing.complete;
        blocks += timing.blocks;
        longest = std::max(longest, timing.blockPhase);
    }
    if (!complete || longest.count() <= 0) {
        return std::nullopt;
    }
    // Four sessions of 1024 blocks, the slowest taking 2 s, give 4096 / 2 = 2048 blocks/s.
    return UnitsAtOnce{.blocksPerSecond = blocks / longest.count(), .longestBlockPhase = longest};
}

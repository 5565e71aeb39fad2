#include "measurements.h"
#include "ser2net_server.h"

#include <algorithm>
#include <future>
#include <memory>

namespace {
constexpr int kUnits = 4;
} // namespace

std::optional<double> TimeFourUnitsAtOnce(const std::filesystem::path& image,
                                          std::optional<RemotePortKind> through) {
    std::vector<std::unique_ptr<VirtualUnit>> units;
    std::vector<std::unique_ptr<Ser2netServer>> servers;
    std::vector<std::string> ports;
    for (int i = 0; i < kUnits; ++i) {
        units.push_back(std::make_unique<VirtualUnit>());
        if (through) {
            servers.push_back(
                std::make_unique<Ser2netServer>(*through, units.back()->DevicePath()));
            ports.push_back(servers.back()->PortName());
        } else {
            ports.push_back(units.back()->DevicePath());
        }
    }
    std::vector<std::future<SessionTiming>> sessions;
    for (const std::string& port : ports) {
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
    return blocks / longest.count();
}

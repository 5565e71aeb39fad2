#include "tests/ui/logic_rig.h"

#include "support/environment.h"
#include "ui/logic/user_state_folder.h"

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

std::string FakeDigest(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        // Byte order counts and overflow wraps: bytes 1, 2 give 1 * 31 + 2, so "digest-33".
        sum = sum * 31 + byte;
    }
    return "digest-" + std::to_string(sum);
}

LogicRig::LogicRig(SerialApi& serial)
    : logic({.view = view,
             .prompts = prompts,
             .settings = settings,
             .listPorts = [this] { return ports; },
             .digest = FakeDigest,
             .wakeUp = {},
             .serial = serial,
             .now = [this] { return now; }}) {
    logic.m_job.m_pause = [](std::chrono::milliseconds) {};
    // The history the logic keeps between runs goes to this rig's folder, never the user's.
    SetEnvironment(kUserStateVariable, folder.Path() / "state");
}

bool LogicRig::DeliverUntilEnded(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Delivery comes before the clock check, so even a zero timeout delivers once.
    do {
        Deliver();
        if (!logic.SessionActive() && !logic.VersionQueryActive()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

#include "tests/ui/logic_rig.h"

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    std::random_device seed;
    m_path = std::filesystem::temp_directory_path() /
             ("veltor-dialog-" + std::to_string(seed()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::filesystem::path ScratchFolder::WriteImage(const std::string& name, std::size_t size) const {
    const std::filesystem::path path = m_path / name;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) {
        out.put(static_cast<char>(i * 7 + 3));
    }
    return path;
}

std::string FakeDigest(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum = sum * 31 + byte;
    }
    return "digest-" + std::to_string(sum);
}

LogicRig::LogicRig()
    : logic({.view = view,
             .prompts = prompts,
             .settings = settings,
             .listPorts = [this] { return ports; },
             .digest = FakeDigest,
             .wakeUp = {}}) {
    logic.m_port.m_pause = [](std::chrono::milliseconds) {};
}

bool LogicRig::DeliverUntilEnded(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        Deliver();
        if (!logic.SessionActive()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

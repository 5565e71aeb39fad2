#include "session_fixture.h"

#include "update/update_session.h"

#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

void RecordingObserver::PostUpdateStatus(std::string text) {
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
    }
    if (onStatus) {
        onStatus(text);
    }
}

void RecordingObserver::PostUpdateProgress(int percent) {
    std::lock_guard lock(m_mutex);
    m_progress.push_back(percent);
}

std::vector<std::string> RecordingObserver::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

std::vector<int> RecordingObserver::Progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltor-test-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path ScratchDir::WriteImage(std::size_t size, const std::string& name) const {
    const auto path = m_path / name;
    std::mt19937 random(static_cast<unsigned>(size));
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) {
        out.put(static_cast<char>(random() & 0xFF));
    }
    return path;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::chrono::milliseconds> RecordedPauses::Take() const {
    std::lock_guard lock(m_mutex);
    return m_pauses;
}

PauseFunction RecordedPauses::Function() {
    return [this](std::chrono::milliseconds duration) {
        std::lock_guard lock(m_mutex);
        m_pauses.push_back(duration);
    };
}

void SessionRun::Run(const std::string& portPath, const std::filesystem::path& firmware) {
    port.m_strPortPath = portPath;
    port.m_strFirmwarePath = firmware;
    port.m_pOwner = &observer;
    port.m_pause = pauses.Function();
    if (StartUpdateThread(port)) {
        WaitForUpdateThread(port);
    }
}

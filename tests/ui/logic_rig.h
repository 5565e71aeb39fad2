// The dialog's logic without a window: a view that records what it was told, a fake user,
// settings in memory and a fixed port list. The worker's posts are delivered when the test
// calls Deliver, as a view's event loop would.
#pragma once

#include "support/scratch_dir.h"

#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "ui/logic/updater_logic.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class RecordingView final : public IUpdaterView {
  public:
    void ShowPortList(const std::vector<SerialPortEntry>& shown,
                      const std::string& empty) override {
        ports = shown;
        emptyText = empty;
    }
    void ShowChosenPort(const std::string& name) override { chosenPort = name; }
    void ShowStateText(const std::string& text) override { states.push_back(text); }
    void ShowFile(const std::filesystem::path& path, const std::string& text) override {
        file = path;
        summary = text;
    }
    void ShowProgress(const ProgressDisplay& shown) override { progress.push_back(shown); }
    void ShowControls(const ControlStates& shown) override { controls = shown; }
    void AppendHistory(const std::string& line) override { history.push_back(line); }
    void ReplaceLastHistoryLine(const std::string& line) override { history.back() = line; }
    void ExpandHistory() override { historyExpanded = true; }
    void ShowBusy(bool busy) override { busyChanges.push_back(busy); }
    void RequestAttention() override { ++attentionRequests; }
    void CloseWindow(int result) override { closedWith = result; }

    std::vector<SerialPortEntry> ports;
    std::string emptyText;
    std::string chosenPort;
    std::vector<std::string> states;
    std::filesystem::path file;
    std::string summary;
    std::vector<ProgressDisplay> progress;
    ControlStates controls;
    std::vector<std::string> history;
    bool historyExpanded = false;
    std::vector<bool> busyChanges;
    int attentionRequests = 0;
    std::optional<int> closedWith;
};

// A temporary folder removed with the rig.

// The digest the rigs use: not SHA-256, but it tells images apart and shows in the summary.
std::string FakeDigest(std::span<const std::uint8_t> bytes);

struct LogicRig {
    // serial: the ports' backend, a scripted line for tests of one exact misbehaviour.
    explicit LogicRig(SerialApi& serial = PlatformSerial());
    // Delivers whatever the worker posted so far.
    void Deliver() { logic.DeliverNotifications(); }
    // Delivers until the session's outcome, or the version query's result, has arrived; false if
    // it did not within the time.
    bool DeliverUntilEnded(std::chrono::milliseconds timeout = std::chrono::seconds(15));

    RecordingView view;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
    std::vector<SerialPortEntry> ports = {{.name = "/dev/ttyUSB0", .description = "adapter"},
                                          {.name = "/dev/ttyUSB1", .description = ""}};
    ScratchDir folder;
    // The logic's clock: it stands still until a test moves it.
    std::chrono::steady_clock::time_point now{};
    UpdaterLogic logic;
};

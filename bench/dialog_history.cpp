/*
 * Runs one update through the dialog's logic without a window and measures the history it leaves.
 * UpdaterLogic works on its own while HistoryOnlyView records the history calls it receives, and
 * the calling thread plays the event loop by delivering notifications until the session is over.
 * The view's copy is then compared with the logic's own list, which shows whether the incremental
 * calls add up to the same lines.
 */
#include "measurements.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "ui/logic/updater_logic.h"
#include "update/image_digest.h"

#include <memory>
#include <thread>

namespace {

// Keeps what a view's history list would hold; everything else the logic says is not looked at.
class HistoryOnlyView final : public IUpdaterView {
  public:
    void ShowPortList(const std::vector<SerialPortEntry>&, const std::string&) override {}
    void ShowChosenPort(const std::string&) override {}
    void ShowStateText(const std::string&) override {}
    void ShowFile(const std::filesystem::path&, const std::string&) override {}
    void ShowProgress(const ProgressDisplay&) override {}
    void ShowControls(const ControlStates&) override {}
    void AppendHistory(const std::string& line) override { lines.push_back(line); }
    // Needs a line appended before it, since back() on an empty vector is undefined.
    void ReplaceLastHistoryLine(const std::string& line) override { lines.back() = line; }
    void ExpandHistory() override {}
    void ShowBusy(bool) override {}
    void RequestAttention() override {}
    void CloseWindow(int) override {}

    std::vector<std::string> lines;
};

} // namespace

// Makes the calls a user's actions would cause, in their order: dialog opened, port typed, file
// dropped, update started. Blocks until the session ends and sets no time limit of its own. Sizes
// are returned for a failed session too, so check complete before using them.
DialogHistorySize MeasureDialogHistory(const std::string& devicePath,
                                       const std::filesystem::path& image) {
    // Declared before the logic that is given it, so that it is destroyed after it.
    HistoryOnlyView view;
    // The port list is empty because the port is entered as text below, and wakeUp is left empty
    // because the loop below polls for events.
    UpdaterLogic logic({.view = view,
                        .prompts = std::make_shared<FakePrompts>(),
                        .settings = std::make_shared<MemorySettings>(),
                        .listPorts = [] { return std::vector<SerialPortEntry>{}; },
                        .digest = Sha256Hex,
                        .wakeUp = {}});
    // Makes the job's pauses return at once, so that they add nothing to the run; it has to be in
    // place before OnStartUpdate.
    logic.m_job.m_pause = [](std::chrono::milliseconds) {};
    logic.OnInitDialog();
    logic.OnPortTextEntered(devicePath);
    logic.OnFileDropped(image);
    logic.OnStartUpdate();
    // The worker's events are delivered as a view's event loop would, a little at a time.
    while (logic.SessionActive()) {
        // Lets events gather for 10 ms between deliveries, so the loop does not spin while the
        // session runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        logic.DeliverNotifications();
    }
    DialogHistorySize size;
    // Only the look of success counts as complete; a session that ended in any other way leaves
    // this false.
    size.complete = logic.Progress().look == ProgressLook::Succeeded;
    size.lines = logic.HistoryLines().size();
    size.bytes = logic.HistoryText().size();
    // The view's list grew by appending and by replacing its last line, so a missed or misplaced
    // call shows up as a difference in content or length.
    size.viewMatches = view.lines == logic.HistoryLines();
    return size;
}

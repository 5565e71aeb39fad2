// What the dialog's logic tells a view to show. A view carries it out with its toolkit's
// controls and calls the logic's handlers for the user's actions; it decides nothing itself.
#pragma once

#include "link/port_list.h"

#include <filesystem>
#include <string>
#include <vector>

// Which controls the user may use right now.
struct ControlStates {
    bool portList = true;
    bool openFile = true;
    bool startUpdate = false;
    bool stop = false; // during a session, until a stop has been asked for
    bool readVersion = true;
    bool exit = true;
    bool info = true;
    bool history = true; // Copy and Save...

    bool operator==(const ControlStates&) const = default;
};

// How the progress bar looks: running, or the end of a session that succeeded or failed.
enum class ProgressLook { Running, Succeeded, Failed };

struct ProgressDisplay {
    int percent = 0;
    std::string line; // blocks, rate and time left; empty when no image is chosen
    ProgressLook look = ProgressLook::Running;

    bool operator==(const ProgressDisplay&) const = default;
};

class IUpdaterView {
  public:
    virtual ~IUpdaterView() = default;
    // The ports to offer; when there are none, emptyText stands in the list instead.
    virtual void ShowPortList(const std::vector<SerialPortEntry>& ports,
                              const std::string& emptyText) = 0;
    // Shows name as the chosen port, as if the user had picked it (a choice restored at start).
    virtual void ShowChosenPort(const std::string& name) = 0;
    // The latest status text, with under it the first line of each detail that came after it.
    virtual void ShowStateText(const std::string& text) = 0;
    // The chosen firmware file and, under it, what it holds.
    virtual void ShowFile(const std::filesystem::path& path, const std::string& summary) = 0;
    virtual void ShowProgress(const ProgressDisplay& progress) = 0;
    virtual void ShowControls(const ControlStates& controls) = 0;
    // One more line of the history, already formatted with its time.
    virtual void AppendHistory(const std::string& line) = 0;
    // The last line of the history, one line of block progress, in its newer form.
    virtual void ReplaceLastHistoryLine(const std::string& line) = 0;
    // Opens the history, so that a reason with its remedy is seen.
    virtual void ExpandHistory() = 0;
    // A version query talks to the unit in the background until ShowBusy(false); the window
    // stays responsive meanwhile.
    virtual void ShowBusy(bool busy) = 0;
    // A session ended: a window that is not active asks for the user's attention.
    virtual void RequestAttention() = 0;
    // Closes the window with the dialog result; the logic has stopped everything before.
    virtual void CloseWindow(int result) = 0;
};

// The dialog's side of the memory row: the real Qt dialog, offscreen, flashes IMAGE into the unit
// at DEVICE the given number of times, each session started with Start Update as a user would
// and its events delivered through the event loop; the fixed pauses are skipped. After each
// session it writes one line: the session's number, "complete" or "failed", and its resident
// memory in KiB.
#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "ui/qt/message_box_prompts.h"
#include "ui/qt/updater_dlg.h"

#include <QApplication>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: veltor-bench-dialog-memory DEVICE IMAGE FLASHES\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string device = argv[1];
    const int flashes = std::stoi(argv[3]);
    auto prompts = std::make_shared<FakePrompts>();
    prompts->chosenFile = PathOfQt(QString::fromLocal8Bit(argv[2]));
    CUpdaterDlg dialog(
        prompts,
        [device] { return std::vector<SerialPortEntry>{{.name = device, .description = ""}}; },
        std::make_shared<MemorySettings>());
    dialog.Logic().m_job.m_pause = [](std::chrono::milliseconds) {};
    dialog.show();
    dialog.Logic().OnPortTextEntered(device);
    dialog.OnBnClickedOpenFile();
    for (int flash = 1; flash <= flashes; ++flash) {
        dialog.OnBnClickedStartUpdate();
        while (dialog.Logic().SessionActive()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QApplication::processEvents();
        const bool complete = dialog.Logic().Progress().look == ProgressLook::Succeeded;
        std::printf("%d %s %ld\n", flash, complete ? "complete" : "failed", ResidentKiB());
        std::fflush(stdout);
    }
    return 0;
}

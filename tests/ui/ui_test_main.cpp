#include "tests/ui/ui_test_suites.h"

#include <QApplication>

// Qt's raster painting hands parts of large fills to a thread pool of its own and hands them back
// with primitives the thread sanitizer cannot see, as Qt is not built with it; the allocations
// passed that way would be reported as races. Only calls made from inside Qt Gui are ignored:
// everything the dialog and the worker do is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Gui.so.6\n";
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failures = 0;
    for (auto* run : {RunUpdateThroughDialogTests, RunDialogChoicesTests, RunAboutBoxTests}) {
        failures += run(argc, argv);
    }
    return failures == 0 ? 0 : 1;
}

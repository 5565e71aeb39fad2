#include "tests/ui/ui_test_suites.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failures = 0;
    for (auto* run : {RunUpdateThroughDialogTests, RunDialogChoicesTests, RunAboutBoxTests}) {
        failures += run(argc, argv);
    }
    return failures == 0 ? 0 : 1;
}

#include "tests/ui/ui_test_suites.h"

#include <QApplication>

#include <array>
#include <cstdio>
#include <string_view>

namespace {

struct Suite {
    std::string_view name;
    int (*run)(int argc, char** argv);
};

constexpr std::array kSuites = {Suite{"UpdateThroughDialog", RunUpdateThroughDialogTests},
                                Suite{"DialogChoices", RunDialogChoicesTests},
                                Suite{"AboutBox", RunAboutBoxTests}};

} // namespace

// `ui_tests NAME [Qt Test options]` runs one suite, so that each is an entry of its own in the
// test list; without a suite's name (no argument, or Qt Test options only) every suite runs.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc > 1 && argv[1][0] != '-') {
        const std::string_view chosen = argv[1];
        for (const Suite& suite : kSuites) {
            if (suite.name == chosen) {
                // The suite's name is ours, not an option of Qt Test's.
                argv[1] = argv[0];
                return suite.run(argc - 1, argv + 1) == 0 ? 0 : 1;
            }
        }
        std::fprintf(stderr, "no test suite named %s\n", argv[1]);
        return 2;
    }
    int failures = 0;
    for (const Suite& suite : kSuites) {
        failures += suite.run(argc, argv);
    }
    return failures == 0 ? 0 : 1;
}

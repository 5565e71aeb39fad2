/*
 * Checks the environment at each call before writing.
 */
#include "ui/qt/shown_report.h"

#include <cstdio>
#include <cstdlib>

void ReportShown() {
    if (std::getenv("VELTOR_REPORT_SHOWN") != nullptr) {
        std::fputs("shown\n", stdout);
        // Piped stdout is buffered; unflushed, the line could wait until exit.
        std::fflush(stdout);
    }
}

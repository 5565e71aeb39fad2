// Tells the start-up benchmark when the dialog first shows. Only a test build (CMake option
// VELTOR_TEST_PAUSE_SCALE) has it: there, with VELTOR_REPORT_SHOWN set in the environment, the
// program writes the line "shown" to stdout once its window is painted. A shipped build never
// writes anything.
#pragma once

void ReportShown();

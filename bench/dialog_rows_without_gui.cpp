// A build without the Qt dialog (VELTOR_BUILD_GUI off) has no dialog to measure: its rows say so.
#include "measurements.h"

TableRow MeasureDialogStartup(const std::filesystem::path&) {
    return {"dialog start-up until shown, median", "no Qt dialog built", "", "", "", true};
}

TableRow MeasureDialogMemory(const std::filesystem::path&) {
    return {"dialog memory, 10 flashes of 2,097,120 B", "no Qt dialog built", "", "", "", true};
}

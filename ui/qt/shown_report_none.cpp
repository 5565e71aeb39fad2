/*
 * An empty body lets callers report unconditionally, whatever the build.
 */
#include "ui/qt/shown_report.h"

void ReportShown() {}

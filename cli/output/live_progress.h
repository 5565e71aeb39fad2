// Whether flash draws its progress in place (a bar, or a board of lines for several units).
#pragma once

#include <string_view>

// Only on a terminal, and not while --trace writes its lines there too. A terminal that says it
// cannot move the cursor (TERM=dumb, as editors' shells and some consoles set) gets none: its
// redraws would pile up as lines. term is the TERM variable, or empty when unset.
inline bool ShowsLiveProgress(bool stderrIsTerminal, std::string_view term, bool tracing) {
    return stderrIsTerminal && !tracing && term != "dumb";
}

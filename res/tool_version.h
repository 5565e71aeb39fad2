// The project's version, as the programs report it: the release number set in CMake's project()
// and, when built from a git checkout, the commit it was built from.
#pragma once

#include <string_view>

// "1.1.0.1", or "1.1.0.1 (git ac970dc)" from a checkout.
std::string_view ToolVersion();

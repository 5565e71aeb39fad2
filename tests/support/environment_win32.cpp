#include "support/environment.h"

#include <cstdlib>
#include <string>

// Set wide, as the code under test reads it.
void SetEnvironment(std::string_view name, const std::filesystem::path& value) {
    _wputenv_s(std::filesystem::path(name).c_str(), value.c_str());
}

// An empty value removes the variable.
void UnsetEnvironment(std::string_view name) {
    _wputenv_s(std::filesystem::path(name).c_str(), L"");
}

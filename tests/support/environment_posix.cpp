/*
 * Sets variables, replacing old values, and removes them; names are copied because a string_view
 * promises no terminating null.
 */
#include "support/environment.h"

#include <cstdlib>
#include <string>

void SetEnvironment(std::string_view name, const std::filesystem::path& value) {
    setenv(std::string(name).c_str(), value.c_str(), 1);
}

void UnsetEnvironment(std::string_view name) {
    unsetenv(std::string(name).c_str());
}

// Sets an environment variable of the test's own process, for code that finds its folders
// through the environment.
#pragma once

#include <filesystem>
#include <string_view>

void SetEnvironment(std::string_view name, const std::filesystem::path& value);
void UnsetEnvironment(std::string_view name);

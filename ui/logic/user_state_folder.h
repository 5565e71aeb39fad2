// Where the user's application data that outlives a run is kept on this system: the folder that
// the environment names, as the system's conventions have it.
#pragma once

#include <filesystem>
#include <string_view>

// The environment variable that names the folder: XDG_STATE_HOME on Linux and macOS,
// LOCALAPPDATA on Windows.
extern const std::string_view kUserStateVariable;

// The folder the variable names or, where the system has one, its default (~/.local/state on
// Linux and macOS); empty when neither is known.
std::filesystem::path UserStateFolder();

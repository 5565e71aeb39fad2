#include "ui/logic/user_state_folder.h"

#include <cstdlib>
#include <string>

const std::string_view kUserStateVariable = "XDG_STATE_HOME";

// The XDG rule: a value that is empty or not an absolute path is ignored.
std::filesystem::path UserStateFolder() {
    if (const char* state = std::getenv(std::string(kUserStateVariable).c_str());
        state != nullptr && std::filesystem::path(state).is_absolute()) {
        return state;
    }
    if (const char* home = std::getenv("HOME");
        home != nullptr && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / ".local" / "state";
    }
    return {};
}

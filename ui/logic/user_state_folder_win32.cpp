#include "ui/logic/user_state_folder.h"

#include <cstdlib>

const std::string_view kUserStateVariable = "LOCALAPPDATA";

// Read wide, so that a user name outside the ANSI code page still gives the right folder.
std::filesystem::path UserStateFolder() {
    if (const wchar_t* folder = _wgetenv(L"LOCALAPPDATA");
        folder != nullptr && std::filesystem::path(folder).is_absolute()) {
        return folder;
    }
    return {};
}

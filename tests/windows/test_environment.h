// What the Windows serial cases learn from their surroundings: which COM ports carry a virtual
// unit, and whether they run under Wine rather than Windows.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// Names of the environment variables the test script sets. The normal unit answers every
// request; the short-answer unit answers the open-session request with 3 bytes only.
inline constexpr const char* kNormalUnitPortVariable = "VELTOR_TEST_PORT";
inline constexpr const char* kShortAnswerUnitPortVariable = "VELTOR_TEST_SHORT_ANSWER_PORT";
// The dialog's cases: a normal unit whose received image the script checks afterwards, a spare
// normal unit for sessions that are stopped, and the firmware image to send.
inline constexpr const char* kSpareUnitPortVariable = "VELTOR_TEST_SPARE_PORT";
inline constexpr const char* kImageVariable = "VELTOR_TEST_IMAGE";
// The port listing's case: the normal unit once more under a number above 98 (COM120).
inline constexpr const char* kHighNumberPortVariable = "VELTOR_TEST_HIGH_NUMBER_PORT";

// The variable's value (a port name "COM7", a file's path), if it is set and not empty.
inline std::optional<std::string> ValueFromEnvironment(const char* variable) {
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(variable, value, sizeof(value));
    if (length == 0 || length >= sizeof(value)) {
        return std::nullopt;
    }
    return std::string(value, length);
}

// Wine's ntdll exports wine_get_version; Windows' does not.
inline bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

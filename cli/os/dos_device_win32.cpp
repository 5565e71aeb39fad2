#include "cli/os/dos_device_win32.h"

#include "base/windows_api.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <string_view>

namespace {

constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

std::wstring Capitals(std::wstring text) {
    std::ranges::transform(text, text.begin(),
                           [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

bool IsReservedName(const std::wstring& name) {
    constexpr std::array<std::wstring_view, 6> kFixed = {L"CON", L"PRN",    L"AUX",
                                                         L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::ranges::find(kFixed, name) != kFixed.end()) {
        return true;
    }
    const bool numbered =
        name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT"));
    return numbered && name[3] >= L'1' && name[3] <= L'9';
}

} // namespace

std::optional<std::wstring> DosDeviceTarget(const std::filesystem::path& path) {
    const std::wstring& full = path.native();
    std::wstring name;
    if (full.starts_with(kDevicePrefix)) {
        name = Capitals(full.substr(kDevicePrefix.size()));
        if (name.find_first_of(L"\\/") != std::wstring::npos) {
            return std::nullopt; // \\.\C:\folder\file is a file
        }
    } else {
        const std::wstring fileName = path.filename().native();
        name = Capitals(fileName.substr(0, fileName.find(L'.')));
        if (!IsReservedName(name)) {
            return std::nullopt;
        }
    }
    std::array<wchar_t, 1024> target{};
    if (name.empty() ||
        QueryDosDeviceW(name.c_str(), target.data(), static_cast<DWORD>(target.size())) == 0) {
        return name;
    }
    return std::wstring(target.data()); // the first of the names the map gives
}

/*
 * Keeps each setting as one string value under m_subKey, converting between the callers' UTF-8 and
 * the registry's UTF-16. Read reports a missing value, one of another type and a failed call alike
 * as nullopt, so callers need a default of their own.
 */
#include "ui/win32/registry_settings_store.h"

#include "base/windows_api.h"
#include "ui/win32/message_box_prompts.h"
#include "ui/win32/wide_text.h"

#include <utility>

namespace {

constexpr std::wstring_view kRegistryKey =
    L"Software\\Vom lokalen Anwendungs-Assistenten generierte Anwendungen\\";
constexpr std::wstring_view kSection = L"\\Settings";

} // namespace

std::wstring RegistrySettingsStore::ApplicationKey() {
    // The backslashes come from the two constants, so the name between them must bring none.
    return std::wstring(kRegistryKey) + ApplicationName() + std::wstring(kSection);
}

std::optional<std::string> RegistrySettingsStore::Read(std::string_view key) const {
    const std::wstring name = WideOf(key);
    DWORD bytes = 0;
    // Without a buffer the call only reports the size needed, which the second call then fills.
    if (RegGetValueW(HKEY_CURRENT_USER, m_subKey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                     nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // "COM3" takes 10 bytes with its zero: five characters are allocated and four remain after the
    // resize below.
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, m_subKey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                     value.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // bytes counts the terminating zero.
    value.resize(bytes / sizeof(wchar_t) > 0 ? bytes / sizeof(wchar_t) - 1 : 0);
    return Utf8Of(value);
}

void RegistrySettingsStore::Write(std::string_view key, const std::string& value) {
    const std::wstring name = WideOf(key);
    const std::wstring data = WideOf(value);
    RegSetKeyValueW(HKEY_CURRENT_USER, m_subKey.c_str(), name.c_str(), REG_SZ, data.c_str(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// The remembered choices in the registry, as REG_SZ values under one key of the current user.
#pragma once

#include "ui/logic/settings_store.h"

#include <string>

class RegistrySettingsStore final : public ISettingsStore {
  public:
    // Values under HKEY_CURRENT_USER\subKey; the key is made when the first value is written.
    explicit RegistrySettingsStore(std::wstring subKey) : m_subKey(std::move(subKey)) {}

    // The application's own key, "Software\<the application's registry key>\<the executable's
    // name>\Settings", so that a renamed copy keeps settings of its own.
    static std::wstring ApplicationKey();

    std::optional<std::string> Read(std::string_view key) const override;
    void Write(std::string_view key, const std::string& value) override;

  private:
    std::wstring m_subKey;
};

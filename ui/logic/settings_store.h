// Where the dialog keeps the choices it remembers between runs: a few named UTF-8 strings. The
// Qt view keeps them with QSettings; another view may keep them in the registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class ISettingsStore {
  public:
    virtual ~ISettingsStore() = default;
    virtual std::optional<std::string> Read(std::string_view key) const = 0;
    virtual void Write(std::string_view key, const std::string& value) = 0;
};

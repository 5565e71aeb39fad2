// Remembered choices kept in memory, for tests that must not read or change the user's own.
#pragma once

#include "ui/logic/settings_store.h"

#include <map>
#include <string>

class MemorySettings final : public ISettingsStore {
  public:
    std::optional<std::string> Read(std::string_view key) const override {
        const auto found = values.find(std::string(key));
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    void Write(std::string_view key, const std::string& value) override {
        values[std::string(key)] = value;
    }

    std::map<std::string, std::string> values;
};

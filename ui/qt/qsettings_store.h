// The remembered choices in QSettings: the user's own settings of the application, or an INI
// file given by path (tests).
#pragma once

#include "ui/logic/settings_store.h"

#include <QSettings>
#include <QString>

class QtSettingsStore final : public ISettingsStore {
  public:
    QtSettingsStore();
    explicit QtSettingsStore(const QString& iniFile);

    std::optional<std::string> Read(std::string_view key) const override;
    void Write(std::string_view key, const std::string& value) override;

  private:
    QSettings m_settings;
};

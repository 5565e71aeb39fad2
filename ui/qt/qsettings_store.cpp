/*
 * Keeps settings as text in QSettings, either in the user's native store or in a given INI file.
 */
#include "ui/qt/qsettings_store.h"

namespace {

QString KeyOf(std::string_view key) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

QtSettingsStore::QtSettingsStore()
    : m_settings(QSettings::UserScope, QStringLiteral("VELTOR"), QStringLiteral("Updater")) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : m_settings(iniFile, QSettings::IniFormat) {}

std::optional<std::string> QtSettingsStore::Read(std::string_view key) const {
    const QVariant value = m_settings.value(KeyOf(key));
    // Sets a missing key apart from a stored empty text.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void QtSettingsStore::Write(std::string_view key, const std::string& value) {
    // Reaches permanent storage later, from the event loop or at the latest when the QSettings
    // object is destroyed.
    m_settings.setValue(KeyOf(key), QString::fromStdString(value));
}

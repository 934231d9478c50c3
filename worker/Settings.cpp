#include "worker/Settings.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QSettings>

namespace {
// An unquoted INI value with commas comes back as a list; the setting is still one text.
QString ReadText(const QSettings& ini, const QString& key, const QString& fallback)
{
    const QVariant value = ini.value(key, fallback);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}
} // namespace

TSettings ReadSettings()
{
    const QSettings ini(QDir(ProgramFolder()).filePath(QStringLiteral("kalvitra.ini")),
                        QSettings::IniFormat);
    TSettings settings;
    settings.LookupEndpoint =
        ReadText(ini, QStringLiteral("LookupEndpoint"), settings.LookupEndpoint);
    settings.KeyPassPhrase = ReadText(ini, QStringLiteral("KeyPassPhrase"), settings.KeyPassPhrase);
    return settings;
}

/*
 * Reads the updater's "RunInfo" settings and copies the update list's version into the settings
 * file, each through a whole INI file loaded with IniFile.
 */
#include "updater/updatesettings.h"

#include "common/inifile.h"

namespace tandrel::updater {

UpdaterSettings UpdaterSettings::load(const QString& settingsFile)
{
    IniFile ini;
    ini.load(settingsFile);
    UpdaterSettings s;
    s.listUrl = ini.value(QStringLiteral("RunInfo"), QStringLiteral("Infofilepath")).trimmed();
    s.publicKey = ini.value(QStringLiteral("RunInfo"), QStringLiteral("PublicKey")).trimmed();
    bool ok = false;
    const qint64 bound = ini.value(QStringLiteral("RunInfo"), QStringLiteral("MaxUnpackSize")).toLongLong(&ok);
    // A missing, non-numeric, zero or negative "MaxUnpackSize" keeps the 256 MiB default;
    // "1048576" sets a 1 MiB bound.
    if (ok && bound > 0)
        s.maxUnpackBytes = bound;
    const int pause = ini.value(QStringLiteral("RunInfo"), QStringLiteral("ReadPauseMs")).toInt(&ok);
    // Zero is accepted and turns the pause off; "-5" keeps the default of 1 ms.
    if (ok && pause >= 0)
        s.readPauseMs = pause;
    return s;
}

bool RecordVersion(const QString& listFile, const QString& settingsFile)
{
    IniFile list;
    list.load(listFile);
    const QString version
        = list.value(QStringLiteral("common"), QStringLiteral("update_version"), QStringLiteral("0.0.0.0"));
    IniFile settings;
    settings.load(settingsFile);
    settings.setValue(QStringLiteral("Common"), QStringLiteral("update_version"), version);
    // False only reflects the save; the version text is copied without checking its form.
    return settings.save(settingsFile);
}

} // namespace tandrel::updater

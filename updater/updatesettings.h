#pragma once
// The updater's own settings file ("update.ini" beside the program) and the version record.
#include <QString>

namespace tandrel::updater {

struct UpdaterSettings {
    QString listUrl; // "RunInfo"/"Infofilepath": URL of the update list; empty: the updater cannot run
    QString publicKey; // "RunInfo"/"PublicKey": base64 Ed25519 key; when set the list must be signed
    qint64 maxUnpackBytes = qint64(256) << 20; // "RunInfo"/"MaxUnpackSize": bound of an unpacked file
    int readPauseMs = 1; // "RunInfo"/"ReadPauseMs": pause after each read of a download

    static UpdaterSettings load(const QString& settingsFile);
};

// Copies "common"/"update_version" of the update list (default "0.0.0.0") into the settings file as
// "Common"/"update_version". Returns false when the settings file cannot be written.
bool RecordVersion(const QString& listFile, const QString& settingsFile);

} // namespace tandrel::updater

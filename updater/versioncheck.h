#pragma once
// Which listed files are newer than the local ones: version texts of local files, how two version
// texts compare, and the date texts of the list.
#include <QDateTime>
#include <QString>
#include <optional>

namespace tandrel::updater {

inline const QString kNoVersionInfo = QStringLiteral("No_VersionInfo");

// The version note of a local file ("1.0.3.12"), or "No_VersionInfo" when it has none, does not
// exist or cannot be read.
QString GetFileVersionText(const QString& path);

// Compares two version texts: negative when a is older than b, 0 when equal, positive when newer.
// "1.0.9.0" is older than "1.0.10.0": the four parts compare as numbers, in order, a missing part
// counting as 0. A text whose parts are not all numbers is compared as text, character by character.
int compareVersionTexts(const QString& a, const QString& b);

// A "datetime" of the list: "yyyy-MM-dd HH:mm:ss" or "yyyy/M/d H:mm:ss" (what Chinese desktops
// write); nothing for any other text.
std::optional<QDateTime> parseListDateTime(const QString& text);

} // namespace tandrel::updater

// The update list against an application folder with planted links (to a folder outside, to the
// folder's parent, dangling, and one pointing back inside): every item the parser accepts lies
// inside the application folder once every link on its way is resolved, and is none of the
// updater's own files.
#include "fuzz/fuzzfiles.h"
#include "updater/installfiles.h"
#include "updater/updatelist.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Layout {
    QString app;
    QString outside;
    Layout()
    {
        const QString root = fuzz::folder() + QStringLiteral("/layout");
        app = root + QStringLiteral("/app/");
        outside = root + QStringLiteral("/outside");
        QDir().mkpath(app + QStringLiteral("data/inner"));
        QDir().mkpath(outside);
        QFile::link(outside, app + QStringLiteral("out"));
        QFile::link(root, app + QStringLiteral("up"));
        QFile::link(root + QStringLiteral("/missing"), app + QStringLiteral("dangling"));
        QFile::link(app + QStringLiteral("data/inner"), app + QStringLiteral("inside"));
        QFile::link(outside + QStringLiteral("/f.dll"), app + QStringLiteral("data/f.dll"));
    }
};

// Resolves every existing component of path (links included) and appends the rest.
QString resolved(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!QFileInfo::exists(existing) && existing.lastIndexOf(QLatin1Char('/')) > 0) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? QString() : QDir::cleanPath(canonical + rest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Layout layout;
    tandrel::IniFile list;
    list.parse(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList own = { layout.app + QStringLiteral("update.ini"), layout.app + QStringLiteral("updatedir/"),
        layout.app + QStringLiteral("backup/") };
    const tandrel::updater::ParsedList parsed = tandrel::updater::ParseUpdateList(
        list, layout.app, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), false, {}, own);
    const QString root = QFileInfo(layout.app).canonicalFilePath();
    for (const tandrel::updater::DownloadItem& item : parsed.items) {
        const QString target = layout.app + item.localDir + item.name;
        const QString real = resolved(target);
        if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
            __builtin_trap(); // an accepted item lands outside the application folder
        if (real.compare(root + QStringLiteral("/update.ini"), Qt::CaseInsensitive) == 0
            || real.startsWith(root + QStringLiteral("/updatedir/"), Qt::CaseInsensitive)
            || real.startsWith(root + QStringLiteral("/backup/"), Qt::CaseInsensitive))
            __builtin_trap(); // an accepted item is one of the updater's own files
    }
    return 0;
}

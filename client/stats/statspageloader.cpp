/*
 * Makes the statistics page from a shared module beside the program, opened on first use. Its two
 * entry points are bound, and the module is refused unless its version string equals the
 * program's. When it cannot be used, the page is a centred, wrapped label giving the reason, which
 * is also logged.
 */
#include "client/stats/statspagemaker.h"

#include "common/lazylibrary.h"
#include "common/logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>

namespace tandrel::stats {
namespace {

using VersionFunction = const char* (*)();
using MakeFunction = QWidget* (*)(AppContext&, HandOver&);

// Beside the program, wherever it was started from; the path is the program's own, never one
// from outside input.
const QByteArray& modulePath()
{
    // Built once, from the program's own folder.
    static const QByteArray path
        = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-stats.so"));
    return path;
}

// g_make is filled by the bind; g_refusal holds the reason the module was turned down.
MakeFunction g_make = nullptr;
QString g_refusal;

bool loadModule()
{
    // Static, so every call uses the same library object.
    static LazyLibrary module(modulePath().constData(), "统计页模块", true);
    const bool loaded = module.load([](LazyLibrary& lib) {
        VersionFunction version = nullptr;
        if (!lib.bind(version, "tandrelStatsModuleVersion") || !lib.bind(g_make, "tandrelMakeStatsPage"))
            return false;
        // A module whose entry points bound but whose version differs is still refused, and the
        // refusal names both versions.
        if (qstrcmp(version(), TANDREL_VERSION) != 0) {
            g_refusal = QStringLiteral("统计页模块（%1）的版本 %2 与本程序的版本 %3 不符，请重新安装本程序")
                            .arg(QFile::decodeName(modulePath()), QString::fromLatin1(version()),
                                QStringLiteral(TANDREL_VERSION));
            return false;
        }
        return true;
    });
    // A version refusal keeps its own text; any other failure takes the library's error text.
    if (!loaded && g_refusal.isEmpty())
        g_refusal = module.errorText();
    return loaded;
}

} // namespace

QWidget* makeStatsPage(AppContext& context, HandOver& handover)
{
    if (loadModule())
        return g_make(context, handover);
    qCWarning(lcShell) << g_refusal;
    auto* page = new QLabel(QStringLiteral("统计页无法打开：") + g_refusal);
    page->setObjectName(QStringLiteral("statsUnavailable"));
    page->setAlignment(Qt::AlignCenter);
    page->setWordWrap(true);
    return page;
}

} // namespace tandrel::stats

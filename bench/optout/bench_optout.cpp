// Figures for the opt-out check every send makes: a million numbers, separated by commas as a send
// hands them over, against a list of 100,000 in a fresh db.db on disk. Ours: leaveOutListed, the
// list read from the store and the numbers that are on it taken out. Reference, in the same run and
// in pairs: the same million cut at the commas and joined again, the least a send does with them.
// The difference of the two is what the check adds to a send.
#include "bench/support/pairs.h"
#include "client/core/appcontext.h"
#include "client/numbers/optoutlist.h"
#include "client/store/database.h"
#include "client/store/tableregistry.h"
#include "tests/support/recordingdialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

using namespace tandrel;

namespace {

constexpr int kNumbers = 1000000;
constexpr int kListed = 100000;
constexpr int kPairs = 7;

} // namespace

int main(int argc, char** argv)
{
    registerFeatureTables();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-optout-XXXXXX"));
    test::RecordingDialogs dialogs;
    AppContext context(dir.path(), dialogs);
    QSqlDatabase db = context.database().connection();

    // Every seventh number of the send is listed, the rest of the list lies outside it.
    QStringList listed;
    listed.reserve(kListed);
    for (int i = 0; i < kListed; ++i)
        listed << QString::number(13900000000LL + qint64(i) * 7);
    if (optout::add(db, QStringLiteral("demo"), listed, optout::importReason(), QStringLiteral("2026-01-05 09:00:00"))
        != kListed) {
        std::printf("could not fill the list\n");
        return 1;
    }
    QStringList numbers;
    numbers.reserve(kNumbers);
    for (int i = 0; i < kNumbers; ++i)
        numbers << QString::number(13900000000LL + i);
    const QString joined = numbers.join(QLatin1Char(','));
    numbers.clear();

    bench::Pairs pairs;
    std::vector<double> added;
    int left = 0;
    for (int i = 0; i < kPairs; ++i) {
        const double ours = bench::msOf([&] {
            const optout::LeftOut out = optout::leaveOutListed(db, QStringLiteral("demo"), joined);
            left = out.left;
        });
        const double plain = bench::msOf([&] {
            const QStringList cut = joined.split(QLatin1Char(','), Qt::SkipEmptyParts);
            const QString again = cut.join(QLatin1Char(','));
            if (again.size() != joined.size())
                std::printf("reference lost numbers\n");
        });
        pairs.add(ours, plain);
        added.push_back(ours - plain);
    }
    std::printf("left out %d of %d numbers (%d listed)\n", left, kNumbers, kListed);
    bench::row("opt-out check, 1,000,000 numbers against 100,000", pairs, "the same numbers cut and joined");
    std::printf("%-52s %9.1f ms   (median of %d pairs; goal: at most 300 ms)\n", "added by the check",
        bench::median(added), kPairs);
    return 0;
}

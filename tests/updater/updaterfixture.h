#pragma once
// The updater's test fixture: an application folder in a temporary folder, the update server in the
// in-process simulator, a view that records what the run shows, recorded message boxes and a clock
// that never sleeps.
#include "common/clock.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simsupport.h"
#include "tools/servicesim/updateserver.h"
#include "updater/updaterpaths.h"
#include "updater/updaterun.h"
#include "updater/updateview.h"

#include <QMap>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace tandrel::test {

class RecordingView : public updater::UpdateView {
public:
    struct Status {
        QString text;
        updater::StatusColor color;
    };
    void showStatus(const QString& text, updater::StatusColor color) override { statuses.append({ text, color }); }
    void showProgress(qint64 maximum, qint64 position) override
    {
        progressMax = maximum;
        progressPos = position;
    }
    void showRow(int row, const QStringList& cells, int picture) override
    {
        rows[row] = cells;
        pictures[row] = picture;
    }
    void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
    void closeWindow() override { closed = true; }

    QStringList statusTexts() const
    {
        QStringList out;
        for (const Status& s : statuses)
            out << s.text;
        return out;
    }
    bool hasStatus(const QString& text, updater::StatusColor color) const
    {
        for (const Status& s : statuses)
            if (s.text == text && s.color == color)
                return true;
        return false;
    }

    QList<Status> statuses;
    QMap<int, QStringList> rows;
    QMap<int, int> pictures;
    qint64 progressMax = 0;
    qint64 progressPos = 0;
    bool stopEnabled = true;
    bool closed = false;
};

class UpdaterFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings file beside the updater naming the list on the simulator; extra lines go to [RunInfo].
    void writeSettings(const QString& extraRunInfo = QString());
    // A file of the application folder (relative path), folders created.
    void writeAppFile(const QString& relative, const QByteArray& bytes);
    QByteArray appFile(const QString& relative) const;
    QString appPath(const QString& relative) const { return paths.appFolder + relative; }
    // A list section for a file served by the update server.
    static std::string section(const std::string& name, const std::string& url, const std::string& extra = "");

    // A new run over the fixture's folders (arguments as on the command line).
    updater::UpdateRun& newRun(const QStringList& arguments = {});
    // Ticks the step timer and waits for the jobs and downloads until the run ends.
    void runToEnd();
    // Ticks while the step timer is on, up to the downloads (or the end), waiting for the list fetch.
    void runUntilDownloads();

    servicesim::Simulator sim;
    std::unique_ptr<servicesim::UpdateServer> server;
    TempFolder folder;
    updater::UpdaterPaths paths;
    RecordingView view;
    RecordingDialogs dialogs;
    ManualClock clock { QDateTime::currentDateTime().addSecs(-60) }; // before any file a test writes
    std::unique_ptr<updater::UpdateRun> run;
};

// Deterministic bytes of a given size (not compressible to nothing, so packing matters).
std::string sampleBytes(size_t size, unsigned seed = 1);

} // namespace tandrel::test

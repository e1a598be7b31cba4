// Submitting a 100000-byte picture MMS to the in-process simulator over loopback: the time from the
// click on "发送彩信" to the record stored and the outcome shown, beside curl posting the same
// envelope to the same service in the same run.
#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/mms/tform14.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"
#include "tests/support/recordingdialogs.h"
#include "tools/servicesim/webservicepages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tandrel;

namespace {

// The MMS window needs a hand-over; nothing is handed over here.
class NoHandOver : public HandOver {
public:
    // Every override does nothing, so whatever the window passes to the hand-over is dropped and
    // no receiver is ever registered.
    void showFeature(Feature) override { }
    void appendNumbers(NumberTarget, const QStringList&) override { }
    void replaceText(TextTarget, const QString&) override { }
    void openProgress(ProgressKind, const QString&, int) override { }
    void setImportTarget(ImportTarget) override { }
    void refreshBalance() override { }
    void acceptNumbers(NumberTarget, QObject*, NumbersReceiver) override { }
    void acceptText(TextTarget, QObject*, TextReceiver) override { }
    void acceptProgress(ProgressKind, QObject*, ProgressReceiver) override { }
    void acceptImportTarget(QObject*, ImportTargetReceiver) override { }
    void acceptBalanceRefresh(QObject*, Action) override { }
};

// Takes a copy, so the caller's order is kept; the element at size/2 is returned, for 30 runs the
// sixteenth smallest. The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    registerFeatureTables();
    QApplication app(argc, argv);
    // The same count is used for the clicks, the direct calls and the curl posts, and checked
    // against the stored records.
    constexpr int runs = 30;
    servicesim::Simulator sim;
    servicesim::Account account;
    account.pwd = "pw";
    // Enough balance on the simulator's side that no submission in the runs is refused for money.
    account.money = 1e9;
    sim.addAccount("u1", account);
    // Without the simulator nothing can be measured, so the program stops before creating any
    // window.
    if (!sim.start()) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return 1;
    }
    QTemporaryDir folder;
    const QString serviceUrl = QString::fromStdString(sim.url("/Service.asmx"));
    QFile ini(folder.filePath(QStringLiteral("pelto.ini")));
    ini.open(QIODevice::WriteOnly);
    // The service line points at the simulator just started; it is written before the context is
    // created on the same folder.
    ini.write("[service]\r\nurl=" + serviceUrl.toUtf8() + "\r\n");
    ini.close();
    // The same 100,000 bytes go into the file the window sends and, at the direct calls, into
    // SendMMS, so both send an identical picture.
    QByteArray picture(100000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 131 + i / 97) & 0xff);
    QFile pictureFile(folder.filePath(QStringLiteral("picture.gif")));
    pictureFile.open(QIODevice::WriteOnly);
    pictureFile.write(picture);
    pictureFile.close();

    // Records the texts the window shows, counted after the runs.
    test::RecordingDialogs dialogs;
    AppContext context(folder.path(), dialogs);
    NoHandOver handover;
    AccountState& a = context.account();
    // Uid and password match the account added to the simulator above.
    a.set(AccountState::Uid, QStringLiteral("u1"));
    a.set(AccountState::Pwd, QStringLiteral("pw"));
    a.set(AccountState::Money, QStringLiteral("1000000000"));
    a.set(AccountState::MmsPrice, QStringLiteral("0.3"));
    a.set(AccountState::ServiceUrl, serviceUrl);
    // Deleted by hand before the jobs are shut down at the end.
    auto* form = new TForm14(context, handover);
    form->resize(780, 470);
    form->show();
    // Fields are found by object name, so these names must match the window's.
    form->findChild<QLineEdit*>(QStringLiteral("mmstitle"))->setText(QStringLiteral("新品上市"));
    form->findChild<QPlainTextEdit*>(QStringLiteral("mmstxt"))
        ->setPlainText(QStringLiteral("春季新品到店，欢迎光临。"));
    form->findChild<QLineEdit*>(QStringLiteral("edtmmfile"))->setText(pictureFile.fileName());

    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        // Set before every click, so each run submits the same four numbers whatever the previous
        // submission left.
        form->findChild<QPlainTextEdit*>(QStringLiteral("mob"))
            ->setPlainText(QStringLiteral("13800000001\n13800000002\n13800000003\n13800000004"));
        QEventLoop wait;
        // The connection ends with `wait` at the end of each iteration, so connections do not pile
        // up across runs.
        QObject::connect(form, &TForm14::submitFinished, &wait, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        form->findChild<QPushButton*>(QStringLiteral("LbSpeedButton3"))->click();
        wait.exec();
        // The time from the click until submitFinished ends the loop.
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const int stored
        = int(sql::fetchAll(context.database().connection(), QStringLiteral("select id from mms_list")).rows.size());
    // Every click must have stored one row and shown one success text; otherwise the figures would
    // time failures and the program exits with 1.
    if (stored != runs
        || dialogs.texts().count(QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等侯！")) != runs) {
        std::fprintf(stderr, "not every submission was recorded (%d of %d)\n", stored, runs);
        return 1;
    }

    // The call alone, on this thread: envelope, base64, post and the answer read.
    std::vector<double> call;
    {
        SoapEndpoint endpoint;
        endpoint.url = serviceUrl;
        endpoint.ns = context.endpoints().soapNamespace;
        // Built from the same service URL and namespace as the window uses, so only the window's
        // own work separates the two figures.
        const Service1Soap service(endpoint);
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            service.SendMMS(QStringLiteral("u1"), QStringLiteral("pw"), QStringLiteral("13800000001"),
                QStringLiteral("新品上市"), QStringLiteral("春季新品到店，欢迎光临。"), picture,
                QStringLiteral("picture.gif"));
            // The answer is not examined; only the call's duration is kept.
            call.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }

    // The same envelope posted by curl, process start included (as a reference, not a client).
    const std::string envelope = sim.webService().calls().back().envelope;
    // Written to a file so curl sends the exact bytes with --data-binary.
    QFile body(folder.filePath(QStringLiteral("envelope.xml")));
    body.open(QIODevice::WriteOnly);
    body.write(envelope.data(), qint64(envelope.size()));
    body.close();
    // -s and -o /dev/null keep curl quiet and discard the answer; the empty Expect header keeps
    // curl from waiting on "100-continue" before sending a large body.
    const QStringList args = { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
        QStringLiteral("-H"), QStringLiteral("Content-Type: text/xml; charset=\"utf-8\""), QStringLiteral("-H"),
        QStringLiteral("SOAPAction: \"%1SendMMS\"").arg(context.endpoints().soapNamespace), QStringLiteral("-H"),
        QStringLiteral("Expect:"), QStringLiteral("--data-binary"), QStringLiteral("@") + body.fileName(), serviceUrl };
    std::vector<double> curl;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        // The timer covers starting curl, the post and the process's exit.
        p.start(QStringLiteral("curl"), args);
        p.waitForFinished(-1);
        curl.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "MMS with a 100000-byte picture, %zu-byte envelope, loopback, median of %d runs\n", envelope.size(), runs);
    std::printf("%-52s %8.1f ms\n", "click to record stored and outcome shown", median(ours));
    std::printf("%-52s %8.1f ms\n", "  of which the SendMMS call alone", median(call));
    std::printf("%-52s %8.1f ms\n", "curl posting the same envelope (process included)", median(curl));
    delete form;
    // Stops the context's background jobs before the context and the application are destroyed on
    // return.
    context.jobs().shutdown();
    return 0;
}

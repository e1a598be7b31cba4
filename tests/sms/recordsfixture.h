#pragma once
// A logged-in client of user "u1" against the in-process simulator, with a manual clock, for the
// records and replies windows: the simulator client, a hand-over without windows (receivers register
// themselves) and helpers to fill the tables.
#include "client/core/appcontext.h"
#include "client/store/sql.h"
#include "client/widgets/recordgridmodel.h"
#include "common/windowthread.h"
#include "tests/support/fakehandover.h"
#include "tests/support/simclient.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace tandrel::test {

class RecordsFixture : public SimClientTest {
protected:
    RecordsFixture()
        : SimClientTest("p1", 100, QDateTime(QDate(2026, 1, 10), QTime(12, 0)))
    {
        hub = std::make_unique<FakeHandOver>();
        logIn();
    }

    QSqlDatabase db() { return context->database().connection(); }

    void addSend(const QString& uid, const QString& mobno, const QString& msg, const QString& tag,
        const QString& intime = QStringLiteral("2026-01-05 09:00:00"))
    {
        const AllowWindowThreadWrites seeding;
        ASSERT_TRUE(sql::execute(db(),
            QStringLiteral("insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)"),
            { uid, mobno, int(mobno.count(QLatin1Char(',')) + 1), msg, tag, intime }));
    }
    void addReply(const QString& uid, const QString& mobno, const QString& msg,
        const QString& intime = QStringLiteral("2026-01-05 09:00:00"))
    {
        const AllowWindowThreadWrites seeding;
        ASSERT_TRUE(sql::execute(db(),
            QStringLiteral("insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)"),
            { uid, mobno, msg, QStringLiteral("106900"), intime }));
    }
    void addContact(const QString& uid, const QString& mobno, const QString& name)
    {
        const AllowWindowThreadWrites seeding;
        ASSERT_TRUE(sql::execute(
            db(), QStringLiteral("insert into telbook (uid, mobno, tname) values (?, ?, ?)"), { uid, mobno, name }));
    }

    // Runs a listing through a grid model and returns one field of every row.
    QStringList list(const RecordQuery& query, const QString& field)
    {
        RecordGridModel model(*context, {});
        QSignalSpy done(&model, &RecordGridModel::loaded);
        model.load(query);
        EXPECT_TRUE(waitUntil([&] { return done.count() == 1; }));
        EXPECT_TRUE(done.value(0).value(0).toBool());
        QStringList out;
        for (int row = 0; row < model.count(); ++row)
            out << model.value(row, field);
        return out;
    }

    // Waits until a model has finished loading.
    static bool settled(RecordGridModel* model)
    {
        return waitUntil([&] { return !model->loading(); });
    }

    std::unique_ptr<FakeHandOver> hub;
};

} // namespace tandrel::test

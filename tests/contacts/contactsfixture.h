#pragma once
// A logged-in user's context in a temporary folder, with a recording dialog seam and hand-over,
// and helpers to put rows into the local database directly.
#include "client/core/appcontext.h"
#include "client/store/sql.h"
#include "client/widgets/treeutils.h"
#include "common/windowthread.h"
#include "tests/support/fakehandover.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace tandrel::test {

class ContactsFixture : public ::testing::Test {
protected:
    ContactsFixture()
    {
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
        context->account().set(AccountState::Uid, QStringLiteral(" alice "));
    }
    ~ContactsFixture() override { context->jobs().shutdown(); }

    QSqlDatabase db() { return context->database().connection(); }
    // Seeds the store on the test's own thread, which is the window thread.
    void exec(const QString& statement, const QVariantList& values = {})
    {
        const AllowWindowThreadWrites seeding;
        ASSERT_TRUE(sql::execute(db(), statement, values)) << statement.toStdString();
    }
    int count(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery q = sql::run(db(), statement, values);
        return q.next() ? q.value(0).toInt() : -1;
    }
    void group(const QString& table, int id, int pid, const QString& caption, const QString& uid = "alice")
    {
        exec("insert into " + table + " (ID, PID, Caption, uid) values (?, ?, ?, ?)", { id, pid, caption, uid });
    }
    void selectGroup(TTreeUtils* tree, int id)
    {
        const QModelIndex node = tree->tree().findId(id);
        ASSERT_TRUE(node.isValid()) << id;
        tree->selection()->select(node, QItemSelectionModel::ClearAndSelect);
    }

    TempFolder folder;
    RecordingDialogs dialogs;
    ManualClock clock;
    FakeHandOver handover;
    std::unique_ptr<AppContext> context;
};

} // namespace tandrel::test

// Writes the demo's local database: every table, a few shared ("guest") phrases in groups, and an
// address book for the demo account, so that the address book and the phrase library have
// something to show on a first start. Usage: makedemodb <file>; an existing file is left alone.
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

using namespace tandrel;

int main(int argc, char** argv)
{
    registerFeatureTables();
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemodb <database file>\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo::exists(file))
        return 0;
    bool ok = true;
    {
        Database database(file);
        QSqlDatabase db = database.connection();
        db.transaction();
        auto run = [&](const QString& statement, const QVariantList& values) {
            ok = sql::execute(db, statement, values) && ok;
        };
        const QString group = QStringLiteral("insert into %1 (ID, PID, Caption, uid) values (?, ?, ?, ?)");
        run(group.arg(QStringLiteral("mb")), { 1, 0, QStringLiteral("节日祝福"), QStringLiteral("guest") });
        run(group.arg(QStringLiteral("mb")), { 2, 0, QStringLiteral("商务通知"), QStringLiteral("guest") });
        const QString phrase = QStringLiteral("insert into mbsms (uid, tid, msg) values ('guest', ?, ?)");
        run(phrase, { 1, QStringLiteral("新春快乐，万事如意！") });
        run(phrase, { 1, QStringLiteral("中秋佳节，祝您和家人团圆美满。") });
        run(phrase, { 2, QStringLiteral("您好，会议改在明天上午九点，请准时参加。") });
        run(phrase, { 2, QStringLiteral("您的订单已发货，请注意查收。") });
        run(phrase, { 0, QStringLiteral("感谢您的支持！") });
        run(group.arg(QStringLiteral("tel")), { 1, 0, QStringLiteral("同事"), QStringLiteral("demo") });
        run(group.arg(QStringLiteral("tel")), { 2, 0, QStringLiteral("客户"), QStringLiteral("demo") });
        const QString contact = QStringLiteral(
            "insert into telbook (uid, tid, mobno, tname, othertel, memo) values ('demo', ?, ?, ?, ?, ?)");
        run(contact,
            { 1, QStringLiteral("13800138001"), QStringLiteral("张伟"), QStringLiteral("010-66668888"), QString() });
        run(contact, { 1, QStringLiteral("13800138002"), QStringLiteral("王芳"), QString(), QStringLiteral("财务") });
        run(contact, { 2, QStringLiteral("13900139003"), QStringLiteral("李娜"), QString(), QStringLiteral("老客户") });
        // A fax and a voice task the simulator's demo account knows, so that their records list and
        // progress windows have something to show.
        run(QStringLiteral("insert into Faxlist(uid, snum, fcount, tmoney, faxno, linkman, subject, faxfile, tag) "
                           "values('demo', 'F100001', 2, '0', ?, ?, ?, ?, '成功')"),
            { QStringLiteral("02088886666,02088887777"), QStringLiteral("王经理"), QStringLiteral("报价单"),
                QStringLiteral("报价单.pdf") });
        run(QStringLiteral("insert into vlist(uid, snum, mode, fcount, vno, tmoney, vtxt, vfile, tag) "
                           "values('demo', 'V100002', '1', 1, ?, '0', ?, '', '成功')"),
            { QStringLiteral("13800138000"), QStringLiteral("您好，您的快递已到，请及时领取。") });
        ok = db.commit() && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "makedemodb: could not fill %s\n", argv[1]);
        return 1;
    }
    return 0;
}

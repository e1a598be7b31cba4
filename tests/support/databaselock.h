#pragma once
// Another program's hold on a database file: a connection of its own that keeps a write
// transaction open until release() or the end of the object. With a short busy time on the
// program's side, every write of the program then fails at once as "database is locked".
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QUuid>

namespace tandrel::test {

class DatabaseLock {
public:
    // begin: "BEGIN IMMEDIATE" (writers wait, readers go on) or "BEGIN EXCLUSIVE" (readers wait too).
    explicit DatabaseLock(const QString& file, const QString& begin = QStringLiteral("BEGIN IMMEDIATE"))
        : m_name(QStringLiteral("test-lock-") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        m_held = db.open() && QSqlQuery(db).exec(begin);
    }
    ~DatabaseLock() { release(); }
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    bool held() const { return m_held; }
    void release()
    {
        if (m_name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
        m_held = false;
    }

private:
    QString m_name;
    bool m_held = false;
};

} // namespace tandrel::test

#pragma once
// The one way a window changes the store. Each write is a background job on a connection of the
// job's own (the window's thread never waits for the database), and the writes of one writer run
// one after another in the order they were asked for; what a write returns goes to its `done` on
// the owner's thread.
//
//     m_writes.write<bool>(
//         [ids](QSqlDatabase& db) { return addressbook::remove(db, ids); },   // worker thread
//         [this](const bool& ok) { if (!ok) StoreWriter::tellFailure(dialogs); listing(...); });
#include "client/core/appcontext.h"
#include "client/store/database.h"
#include "common/backgroundjob.h"

#include <QSqlDatabase>
#include <deque>
#include <functional>

namespace tandrel {

class StoreWriter {
public:
    // owner: the object whose thread hears the outcomes; none arrives once it is gone.
    StoreWriter(AppContext& context, QObject* owner)
        : StoreWriter(context.database(), context.jobs(), owner)
    { }
    StoreWriter(Database& database, BackgroundJobs& jobs, QObject* owner)
        : m_database(database)
        , m_jobs(jobs)
        , m_owner(owner)
    { }
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    template <typename Result>
    void write(std::function<Result(QSqlDatabase& db)> work, std::function<void(const Result&)> done = {})
    {
        m_waiting.push_back([this, work = std::move(work), done = std::move(done)] {
            Database* database = &m_database;
            m_current = m_jobs.run<Result>(
                m_owner,
                [database, work](Job&) {
                    ThreadConnection connection(*database);
                    QSqlDatabase db = connection.connection();
                    return work(db);
                },
                [this, done](const Result& result) {
                    startNext(); // before `done`, which may ask for a further write
                    if (done)
                        done(result);
                });
        });
        if (!m_current.running())
            startNext();
    }

    // A write is waiting or running.
    bool busy() const { return m_current.running() || !m_waiting.empty(); }

    // Tells the user that a change could not be stored.
    static void tellFailure(Dialogs& dialogs);
    static QString failureMessage();

private:
    void startNext()
    {
        if (m_waiting.empty())
            return;
        std::function<void()> start = std::move(m_waiting.front());
        m_waiting.pop_front();
        start();
    }

    Database& m_database;
    BackgroundJobs& m_jobs;
    QObject* m_owner;
    JobHandle m_current;
    std::deque<std::function<void()>> m_waiting;
};

} // namespace tandrel

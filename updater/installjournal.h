#pragma once
// The install journal: a file in the update folder that announces every move of the backup and
// install steps before it is made, so that a run cut short (power loss, kill) can be undone at the
// next start. The journal goes once the steps have finished; one that is still there marks an
// unfinished run, and the client leaves the backup folder alone while it is.
#include "updater/updaterpaths.h"

#include <QFile>
#include <QString>

namespace tandrel::updater {

// The journal's name in the update folder.
inline const QString kJournalName = QStringLiteral("install.journal");

class InstallJournal {
public:
    explicit InstallJournal(const UpdaterPaths& paths);
    ~InstallJournal();
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;

    QString path() const;
    // Starts a new journal. False when it cannot be written, or when an earlier one is still there
    // (one that could not be undone): that one is kept for the next start.
    bool begin();
    // Records the move from -> to (both inside the application folder) and makes the record durable.
    // False when it cannot be recorded, or at the stop point set for a test: the caller then makes
    // no move at all and ends at once, as a run cut short would.
    bool announce(const QString& from, const QString& to);
    // The steps have ended: the journal goes.
    void finish();
    // True once announce refused at the stop point.
    bool stopped() const { return m_stopped; }

    // Tests: announce refuses the move after this many (-1: never).
    int stopAfter = -1;

private:
    const UpdaterPaths m_paths;
    QFile m_file;
    int m_count = 0;
    bool m_stopped = false;
};

// The next start: when the update folder holds a journal, every move it announced that was made is
// undone, newest first, so that each file is back where it was before the run; then the journal
// goes. Returns true when there was a journal to undo. Moves whose paths leave the application
// folder, or pass through a link, are passed over.
bool RecoverUnfinishedInstall(const UpdaterPaths& paths);

} // namespace tandrel::updater

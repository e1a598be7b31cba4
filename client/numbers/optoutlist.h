#pragma once
// The opt-out list (退订名单): numbers that asked not to be messaged again, kept in the store's table
// optout (id, uid, mobno, reason, intime). A reply whose whole text is one of the opt-out words puts
// its sender on the list; the user adds, removes, imports and exports numbers; every send leaves the
// listed numbers out. These operations stand below the features so that the replies (sms) and every
// send reach them; the feature optout registers the table and holds the window.
#include "client/store/listing.h"
#include "client/store/spool.h"
#include "client/store/tableregistry.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <unordered_set>

namespace tandrel {
class Settings;
}

namespace tandrel::optout {

// The reasons written for numbers the user put on the list.
QString manualReason(); // "手动添加"
QString importReason(); // "导入"

// The table optout with its index on (uid, mobno), as the feature registers it.
StoredTable table();

// An opt-out reply that could not be listed at once (the store locked or busy) waits in the spool
// as a row of this kind and is listed by the next move; a number listed by then stays as it was.
constexpr SpoolEntry::Kind SpoolKind { 10 };
SpoolEntry spoolEntry(const QString& uid, const QString& mobno, const QString& reason, const QString& intime);
// The spool's insert for the kind, as the feature registers it.
QString spoolInsert();

// The words a reply must be to opt out: "T", "TD", "退订", "N" unless the user changed them.
QStringList defaultWords();
// The words as kept in pelto.ini (section "optout", key "words", separated by ","); the defaults
// when the key is missing. Each word is kept as the user wrote it and matched folded.
QStringList words(const Settings& settings);
bool setWords(const Settings& settings, const QStringList& words);

// A text as it is compared: spaces (full-width ones too) trimmed from both ends, full-width ASCII
// letters and digits turned into their half-width forms, and case folded. Spaces inside stay, so
// "T D" is not "TD": a reply of several words is a message, not an opt-out.
QString fold(const QString& text);
// Whether the whole reply is one of the words.
bool isOptOutReply(const QString& reply, const QStringList& words);

// A number as the list compares it: trimmed.
QString normalNumber(const QString& mobno);

// Puts numbers on the user's list with the reason and time ("yyyy-MM-dd HH:mm:ss"), in one
// transaction; a number already listed stays as it was. Returns how many were added, or nothing
// (with the reason) when the transaction failed.
std::optional<int> add(QSqlDatabase db, const QString& uid, const QStringList& numbers, const QString& reason,
    const QString& intime, QString* error = nullptr);
// Takes a number off the user's list; nothing when it failed, else how many rows went.
std::optional<int> remove(QSqlDatabase db, const QString& uid, const QString& mobno, QString* error = nullptr);

// The user's list, newest first; those whose number or reason contains the search text (empty: all).
RecordQuery listing(const QString& uid, const QString& search = QString());
QList<GridColumn> gridColumns();
GridExport exportLayout();

// The user's listed numbers, read with one query, for checking many numbers at once.
class OptOutSet {
public:
    static std::optional<OptOutSet> load(QSqlDatabase db, const QString& uid, QString* error = nullptr);
    bool contains(const QString& mobno) const;
    qsizetype size() const { return qsizetype(m_digits.size()) + m_numbers.size(); }

    struct Filtered {
        QStringList kept; // in their order
        int left = 0; // numbers left out because they are listed
    };
    Filtered leaveOut(const QStringList& numbers) const;

private:
    // A number of digits only (up to 15) as its value with its length in the top byte, so that
    // "0755" and "755" stay apart; looked up without making a string.
    static std::optional<quint64> digitsKey(QStringView number);
    void insert(const QString& number);

    std::unordered_set<quint64> m_digits;
    QSet<QString> m_numbers; // the others, trimmed
};

// Numbers separated by commas without those on the user's list. When the list cannot be read the
// numbers stay whole (logged): the send goes on, its records wait in the spool for a locked store.
struct LeftOut {
    QString numbers; // the rest, separated by commas
    int left = 0;
    int kept = 0; // entries kept
};
LeftOut leaveOutListed(QSqlDatabase db, const QString& uid, const QString& numbers);

// What a send tells about the numbers it left out; empty when it left none.
QString leftOutText(int left);

} // namespace tandrel::optout

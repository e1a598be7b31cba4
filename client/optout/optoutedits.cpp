/*
 * Helpers behind the opt-out window: typedNumbers sorts a typed field into accepted and refused
 * numbers, removeNumbers runs one remove per number inside a single transaction, and wordsText and
 * wordsFromText turn the word list into one comma-separated field and back.
 */
#include "client/optout/optoutedits.h"

#include "client/numbers/numberlist.h"
#include "client/numbers/optoutlist.h"

#include <QRegularExpression>
#include <QSqlError>

namespace tandrel::optout {

TypedNumbers typedNumbers(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{10,12}$"));
    TypedNumbers out;
    for (const QString& entry : splitNumberList(text)) {
        if (entry.isEmpty())
            continue;
        // A number must pass both the 10-to-12-digit pattern and isValidEntry's first-character
        // check.
        if (digits.match(entry).hasMatch() && isValidEntry(entry, QStringLiteral("01")))
            out.numbers << entry;
        else
            out.refused << entry;
    }
    return out;
}

std::optional<int> removeNumbers(QSqlDatabase db, const QString& uid, const QStringList& numbers, QString* error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return std::nullopt;
    }
    int removed = 0;
    for (const QString& number : numbers) {
        const std::optional<int> n = remove(db, uid, number, error);
        if (!n) {
            db.rollback();
            return std::nullopt;
        }
        removed += *n;
    }
    // If the commit fails, the transaction is rolled back so the connection is not left inside it.
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return std::nullopt;
    }
    return removed;
}

QString wordsText(const QStringList& words)
{
    return words.join(QLatin1Char(','));
}

QStringList wordsFromText(const QString& text)
{
    QStringList out;
    // Works on a copy because replace changes the string in place; the full-width comma becomes
    // "," before splitting.
    for (const QString& word : QString(text).replace(QChar(0xFF0C), QLatin1Char(',')).split(QLatin1Char(','))) {
        if (!fold(word).isEmpty())
            out << word.trimmed();
    }
    return out;
}

} // namespace tandrel::optout

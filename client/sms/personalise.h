#pragma once
// Personal SMS texts: a text may hold placeholders such as "{姓名}" that are filled for each
// number from a lookup (the address book, or the columns of an imported sheet by their titles).
// Numbers whose filled text is the same form a group that goes out together, as one text does
// today; every filled text is measured and billed on its own.
#include "client/sheets/sheetcolumns.h"
#include "client/sms/messagetext.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QSqlDatabase;

namespace tandrel {

// Values of named fields by number, as the placeholders "{name}" ask for them.
class FieldLookup {
public:
    virtual ~FieldLookup() = default;
    // The names the lookup fills, as they stand between the braces.
    virtual QStringList fieldNames() const = 0;
    // The value of fieldNames()[field] for a number (as written, the text's cleaning is applied
    // when it is filled in); empty when the number has none. Valid while the lookup is unchanged.
    virtual QStringView value(QStringView number, int field) const = 0;
    // The same in two steps for many numbers: the number's row (-1: none; blanks around the
    // number do not count), tried first at `hint`, then its fields.
    virtual int rowOf(QStringView number, int hint) const = 0;
    virtual QStringView cell(int row, int field) const = 0;
};

// A lookup over a table held in memory: one row of values (in fieldNames() order) per number,
// kept compactly (SheetColumns). A number met again keeps the values it was first given, except
// those that were empty. It either owns its table (add()) or shares a sheet's columns.
class FieldTable : public FieldLookup {
public:
    explicit FieldTable(QStringList names = QStringList());
    explicit FieldTable(std::shared_ptr<const SheetColumns> sheet);
    QStringList fieldNames() const override { return m_table->titles(); }
    QStringView value(QStringView number, int field) const override { return m_table->value(number, field); }
    int rowOf(QStringView number, int hint) const override { return m_table->rowOf(number, hint); }
    QStringView cell(int row, int field) const override { return m_table->cell(row, field); }
    // Only for a table of its own.
    void add(const QString& number, const QStringList& values);
    int size() const { return m_table->size(); }

private:
    std::shared_ptr<SheetColumns> m_own;
    std::shared_ptr<const SheetColumns> m_table;
};

// The address book's fields a text can name: placeholder name and column of table telbook.
struct AddressBookField {
    QString name; // "姓名"
    QString column; // "tname"
};
const std::vector<AddressBookField>& addressBookFields();
// "{姓名}" for "姓名".
QString placeholderOf(const QString& name);

// The user's address book as a lookup, read with one query for every number. False (and the
// error) when the store refused.
bool loadAddressBook(QSqlDatabase db, const QString& uid, FieldTable& table, QString* error = nullptr);

// Whether a text names at least one of these fields.
bool hasPlaceholders(const QString& text, const QStringList& names);

// What becomes of a number that has no value for a field its text names.
enum class MissingField { Fallback, Skip };

struct RenderOptions {
    MissingField missing = MissingField::Fallback;
    // Text put in place of a field a number has no value for (by field name); empty when absent.
    QHash<QString, QString> fallback;
    int maxLength = 70; // the account's characters per billed SMS
    QString maxLengthText = QStringLiteral("70");
};

// Numbers that receive the same text.
struct MessageGroup {
    QString text;
    QStringList numbers; // in the list's order
    MessageMeasure measure; // of one message of this text
};

struct Rendering {
    std::vector<MessageGroup> groups; // in the order of their first number
    QStringList skipped; // numbers left out for a missing field (MissingField::Skip)
    qint64 messages = 0; // numbers in the groups
    qint64 characters = 0; // over every message
    qint64 parts = 0; // billed parts over every message
    double cost(double price) const { return price * double(parts); }
};

// Fills the text for each number. A text that names no field of the lookup stays as it is (one
// group of every number); a brace pair that names no field stays as written. Values go in as the
// text itself is kept: trimmed, without line breaks, single quotes as double ones.
Rendering renderMessages(
    const QString& text, const QStringList& numbers, const FieldLookup& lookup, const RenderOptions& options);

// The same over a number list as the send posts it (SendJob::postedNumbers' rule), for lists of
// a million: no string per number, each distinct text once. The numbers are views into `list`,
// which must outlive the result; the texts are views into the result's own store, which copies
// of the result share.
struct ListRendering {
    bool named = false; // the text names a field of the lookup; else nothing below is filled
    std::vector<QStringView> texts; // each distinct text, in the order of its first number
    std::vector<int> textParts; // billed parts of one message of each text
    std::vector<QStringView> numbers; // the numbers of texts[0], then those of texts[1], ...
    std::vector<qsizetype> firstNumber; // where each text's numbers begin; one more at the end
    QStringList skipped; // numbers left out for a missing field (MissingField::Skip)
    qint64 messages = 0; // numbers that get a text
    qint64 characters = 0; // over every message
    qint64 parts = 0; // billed parts over every message
    // The numbers of a text, joined by ",".
    QString joinedNumbers(size_t text, qsizetype from = 0, qsizetype count = -1) const;
    qsizetype countOf(size_t text) const { return firstNumber[text + 1] - firstNumber[text]; }
    // A copy of `text` in the store, as a view that holds while the store does.
    QStringView keep(QStringView text);

private:
    // The texts' characters, in blocks that never move.
    struct Store {
        std::vector<std::unique_ptr<char16_t[]>> chunks;
        size_t used = 0; // of the last block
        size_t room = 0; // of the last block
    };
    std::shared_ptr<Store> m_store;
};
ListRendering renderList(
    const QString& text, const QString& list, const FieldLookup& lookup, const RenderOptions& options);

} // namespace tandrel

#pragma once
// A long number list held as one text with the place of each line, shown a line a row: what the
// number-list widget uses above its size threshold instead of a text editor. Its text is exactly the
// editor's would be after the same edits (appending, deleting the line with the caret, pasting,
// editing one line), so the counts and the send job see the same list.
#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tandrel {

// A list text and where its lines start (listLines: a final empty line is not a line). Built off the
// user-interface thread for a long list and handed over whole.
struct IndexedText {
    QString text;
    std::vector<quint32> starts;

    static IndexedText of(QString text);
    // A number file as the list holds it: of(numberFileText(bytes)), and, when `entries` is given,
    // countFileEntries(bytes) there. A file of ASCII text with line feeds (the usual number file) is
    // indexed and counted in one pass over its bytes, before the text is made.
    static IndexedText ofFile(const QByteArray& bytes, int* entries = nullptr);
    int lines() const { return int(starts.size()); }
};

class NumberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit NumberListModel(QObject* parent = nullptr);

    // Texts of more characters than this cannot be held (line places are 32-bit).
    static constexpr qsizetype maxCharacters = 0xFFFFFFFFu;

    const QString& text() const { return m_list.text; }
    int lineCount() const { return m_list.lines(); }
    QString line(int row) const;

    void setList(IndexedText list);
    // Takes the whole text back out (the model is empty after).
    IndexedText takeList();
    void clear();
    // The numbers as new lines after the last one (an empty last line takes the first itself).
    void appendLines(const QStringList& lines);
    // A pasted text: its lines go in before `row`, or after the last line when `row` is the count.
    void insertText(int row, QString text);
    // Deletes a line as the editor deletes the line with the caret: with the line break after it, or
    // for the last line with the one before it.
    void removeLine(int row);
    // Puts a new text in place of one line; a text with line breaks becomes several lines.
    void replaceLine(int row, QString text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // After every change of the text, as the editor's textChanged.
    void textChanged();

private:
    qsizetype lineEnd(int row) const;
    // Replaces [from, to) of the text and re-indexes the lines from the one that holds `from`. Rows
    // come or go at `at` (a reset when negative); `changedRow` (if any) shows a new text.
    void splice(qsizetype from, qsizetype to, const QString& insert, int at, int changedRow = -1);

    IndexedText m_list;
};

} // namespace tandrel

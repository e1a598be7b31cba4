#include "client/numbers/numberlistmodel.h"

#include <algorithm>

namespace tandrel {

namespace {

// Line starts in [from, to) of a text: `from` itself and every place after a line feed.
void scanStarts(const QString& text, qsizetype from, qsizetype to, std::vector<quint32>& starts)
{
    if (from >= to)
        return;
    starts.push_back(quint32(from));
    qsizetype p = from;
    while (true) {
        p = text.indexOf(QLatin1Char('\n'), p);
        if (p < 0 || p + 1 >= to)
            return;
        ++p;
        starts.push_back(quint32(p));
    }
}

QString withLineFeeds(QString text)
{
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

} // namespace

IndexedText IndexedText::of(QString text)
{
    IndexedText list;
    list.text = std::move(text);
    if (list.text.isEmpty())
        return list;
    list.starts.reserve(size_t(list.text.count(QLatin1Char('\n'))) + 1);
    scanStarts(list.text, 0, list.text.size(), list.starts);
    return list;
}

NumberListModel::NumberListModel(QObject* parent)
    : QAbstractListModel(parent)
{ }

qsizetype NumberListModel::lineEnd(int row) const
{
    if (size_t(row) + 1 < m_list.starts.size())
        return qsizetype(m_list.starts[size_t(row) + 1]) - 1;
    return m_list.text.endsWith(QLatin1Char('\n')) ? m_list.text.size() - 1 : m_list.text.size();
}

QString NumberListModel::line(int row) const
{
    if (row < 0 || row >= lineCount())
        return QString();
    const qsizetype start = m_list.starts[size_t(row)];
    return m_list.text.mid(start, lineEnd(row) - start);
}

void NumberListModel::setList(IndexedText list)
{
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
    emit textChanged();
}

IndexedText NumberListModel::takeList()
{
    beginResetModel();
    IndexedText list = std::move(m_list);
    m_list = IndexedText();
    endResetModel();
    return list;
}

void NumberListModel::clear()
{
    setList(IndexedText());
}

void NumberListModel::splice(qsizetype from, qsizetype to, const QString& insert, int at, int changedRow)
{
    const std::vector<quint32>& old = m_list.starts;
    // The line that holds `from`: lines before it keep their places.
    const size_t first = size_t(std::upper_bound(old.begin(), old.end(), quint32(from)) - old.begin());
    const size_t a = first > 0 ? first - 1 : 0;
    const qsizetype scanFrom = a < old.size() ? qsizetype(old[a]) : 0;
    const qsizetype delta = insert.size() - (to - from);

    IndexedText next;
    next.text = m_list.text; // a copy: the rows stay readable until the views are told
    next.text.replace(from, to - from, insert);
    next.starts.reserve(old.size() + size_t(insert.count(QLatin1Char('\n'))) + 1);
    next.starts.assign(old.begin(), old.begin() + qsizetype(a));
    scanStarts(next.text, scanFrom, to + delta, next.starts);
    // Where the edit ends a line may start (the inserted text ends in a line feed, or a line began
    // there before); the lines after it are the old ones, moved by the size difference.
    const qsizetype boundary = to + delta;
    if (boundary < next.text.size() && (boundary == 0 || next.text.at(boundary - 1) == QLatin1Char('\n'))
        && (next.starts.empty() || qsizetype(next.starts.back()) != boundary))
        next.starts.push_back(quint32(boundary));
    auto carried = std::upper_bound(old.begin(), old.end(), quint32(to));
    for (; carried != old.end(); ++carried)
        next.starts.push_back(quint32(qsizetype(*carried) + delta));
    if (!next.starts.empty() && qsizetype(next.starts.back()) >= next.text.size())
        next.starts.pop_back(); // a final empty line is not a line

    const int added = int(next.starts.size()) - int(old.size());
    if (at < 0) {
        beginResetModel();
        m_list = std::move(next);
        endResetModel();
    } else if (added > 0) {
        beginInsertRows(QModelIndex(), at, at + added - 1);
        m_list = std::move(next);
        endInsertRows();
    } else if (added < 0) {
        // Deleting a last line can take an empty line before it along (it becomes the final empty
        // line, which is no line): the rows that go end at the last one.
        at = qMin(at, int(old.size()) + added);
        beginRemoveRows(QModelIndex(), at, at - added - 1);
        m_list = std::move(next);
        endRemoveRows();
    } else {
        m_list = std::move(next);
    }
    if (changedRow >= 0 && changedRow < lineCount())
        emit dataChanged(index(changedRow), index(changedRow));
    emit textChanged();
}

void NumberListModel::appendLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    const QString& text = m_list.text;
    const bool needBreak = !text.isEmpty() && !text.endsWith(QLatin1Char('\n'));
    const QString joined = lines.join(QLatin1Char('\n'));
    splice(text.size(), text.size(), needBreak ? QLatin1Char('\n') + joined : joined, lineCount());
}

void NumberListModel::insertText(int row, QString text)
{
    text = withLineFeeds(std::move(text));
    if (text.isEmpty())
        return;
    if (row < 0 || row >= lineCount()) {
        const QString& all = m_list.text;
        const bool needBreak = !all.isEmpty() && !all.endsWith(QLatin1Char('\n'));
        splice(all.size(), all.size(), needBreak ? QLatin1Char('\n') + text : text, lineCount());
        return;
    }
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    const qsizetype at = m_list.starts[size_t(row)];
    splice(at, at, text, row);
}

void NumberListModel::removeLine(int row)
{
    if (row < 0 || row >= lineCount())
        return;
    const qsizetype start = m_list.starts[size_t(row)];
    const qsizetype end = lineEnd(row);
    if (end < m_list.text.size())
        splice(start, end + 1, QString(), row); // the line and the break after it
    else if (row > 0)
        splice(start - 1, end, QString(), row); // the last line and the break before it
    else
        splice(start, end, QString(), row);
}

void NumberListModel::replaceLine(int row, QString text)
{
    if (row < 0 || row >= lineCount())
        return;
    const qsizetype start = m_list.starts[size_t(row)];
    const qsizetype end = lineEnd(row);
    const QString replacement = withLineFeeds(std::move(text));
    // A last line emptied at the very end of the text is no line any more; a text with line breaks
    // makes several rows of one (the views start over then, a rare case: rows are edited in a
    // one-line field).
    if (replacement.isEmpty() && end == m_list.text.size())
        splice(start, end, replacement, row);
    else if (replacement.contains(QLatin1Char('\n')))
        splice(start, end, replacement, -1);
    else
        splice(start, end, replacement, row, row);
}

int NumberListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : lineCount();
}

QVariant NumberListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return line(index.row());
}

bool NumberListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    if (text == line(index.row()))
        return true;
    replaceLine(index.row(), text);
    return true;
}

Qt::ItemFlags NumberListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

} // namespace tandrel

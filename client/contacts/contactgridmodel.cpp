/*
 * The address book's editable contact model keeps edits in the model over the record grid's stored
 * rows. shown() puts per-row edits (m_edits) ahead of the stored values, and m_unsaved marks rows
 * changed since their last save. The pending new row sits at index count(), one past the stored
 * rows, so its edits are keyed by count(). A model reset clears all three, because the row numbers
 * that key them no longer hold.
 */
#include "client/contacts/contactgridmodel.h"

#include <QMimeData>

namespace tandrel {

ContactGridModel::ContactGridModel(AppContext& context, QObject* parent)
    : RecordGridModel(context, addressbook::columns(), parent)
{
    setCheckColumn(true);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_pending = false;
        m_edits.clear();
        m_unsaved.clear();
    });
}

// Column 0 is the check column, so column 1 maps to columns()[0] ("mobno"). Column 0 or anything
// past the last gives an empty field.
QString ContactGridModel::fieldOf(int column) const
{
    const QList<GridColumn> cols = addressbook::columns();
    const int at = column - 1;
    return at >= 0 && at < cols.size() ? cols.at(at).field : QString();
}

QString ContactGridModel::shown(int row, const QString& field) const
{
    const auto edits = m_edits.constFind(row);
    if (edits != m_edits.constEnd() && edits->contains(field))
        return edits->value(field);
    // The pending row has no stored values, so without edits it shows empty strings.
    return row < count() ? value(row, field) : QString();
}

void ContactGridModel::appendPendingRow()
{
    // Only one pending row can exist at a time.
    if (m_pending)
        return;
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_pending = true;
    // Clears entries left under index count(), so the new row starts blank.
    m_edits.remove(row);
    m_unsaved.remove(row);
    endInsertRows();
}

void ContactGridModel::cancelRow(int row)
{
    // The pending row is removed from the view. Any other row only loses its edits, and it is
    // repainted only if it had some.
    if (m_pending && row == count()) {
        beginRemoveRows(QModelIndex(), row, row);
        m_pending = false;
        m_edits.remove(row);
        m_unsaved.remove(row);
        endRemoveRows();
        return;
    }
    m_unsaved.remove(row);
    if (m_edits.remove(row))
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

addressbook::Contact ContactGridModel::contact(int row) const
{
    addressbook::Contact c;
    // The pending row keeps id -1, so saving it inserts.
    if (row < count())
        c.id = value(row, QStringLiteral("id")).toLongLong();
    c.mobno = shown(row, QStringLiteral("mobno"));
    c.tname = shown(row, QStringLiteral("tname"));
    c.othertel = shown(row, QStringLiteral("othertel"));
    c.memo = shown(row, QStringLiteral("memo"));
    return c;
}

void ContactGridModel::rowSaved(int row, const addressbook::Contact& c)
{
    // The saved values stay as the row's edits until the listing is read again.
    m_edits[row] = { { QStringLiteral("mobno"), c.mobno }, { QStringLiteral("tname"), c.tname },
        { QStringLiteral("othertel"), c.othertel }, { QStringLiteral("memo"), c.memo } };
    m_unsaved.remove(row);
}

QList<qint64> ContactGridModel::chosenIds() const
{
    QList<qint64> ids;
    for (int row : chosenRows())
        ids << value(row, QStringLiteral("id")).toLongLong();
    return ids;
}

QStringList ContactGridModel::chosenNumbers() const
{
    QStringList numbers;
    for (int row : chosenRows())
        numbers << shown(row, QStringLiteral("mobno"));
    return numbers;
}

int ContactGridModel::rowCount(const QModelIndex& parent) const
{
    // Adds one row for the pending row; child indexes have no rows.
    return parent.isValid() ? 0 : count() + (m_pending ? 1 : 0);
}

QVariant ContactGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool pending = index.row() == pendingRow();
    if (index.column() == 0)
        return pending ? QVariant() : RecordGridModel::data(index, role);
    // Other roles, such as decoration, get nothing for the editable columns.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    return shown(index.row(), fieldOf(index.column()));
}

bool ContactGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    if (index.column() == 0)
        return index.row() == pendingRow() ? false : RecordGridModel::setData(index, value, role);
    if (role != Qt::EditRole)
        return false;
    const QString field = fieldOf(index.column());
    // Writing an unchanged value is refused, so m_unsaved marks only rows that really differ.
    if (field.isEmpty() || shown(index.row(), field) == value.toString())
        return false;
    m_edits[index.row()][field] = value.toString();
    m_unsaved.insert(index.row());
    emit dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

Qt::ItemFlags ContactGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    if (index.row() == pendingRow())
        return index.column() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    Qt::ItemFlags f = RecordGridModel::flags(index) | Qt::ItemIsDragEnabled;
    if (index.column() > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QStringList ContactGridModel::mimeTypes() const
{
    return { mimeType() };
}

QMimeData* ContactGridModel::mimeData(const QModelIndexList&) const
{
    // The given indexes are ignored: only chosen rows are packed, so the result is empty when
    // nothing is chosen.
    QStringList ids;
    for (qint64 id : chosenIds())
        ids << QString::number(id);
    auto* mime = new QMimeData;
    mime->setData(mimeType(), ids.join(QLatin1Char(',')).toLatin1());
    return mime;
}

} // namespace tandrel

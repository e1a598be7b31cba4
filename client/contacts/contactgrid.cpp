/*
 * The address book's contact grid adds in-place editing, Enter-to-save and dragging to the shared
 * record grid. Saving is only requested through saveRequested; the grid asks its ContactGridModel
 * about the pending row. setContactModel must be called before the key, editor and drag overrides
 * do anything beyond the base behaviour.
 */
#include "client/contacts/contactgrid.h"

#include "client/contacts/contactgridmodel.h"

#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>

namespace tandrel {

ContactGrid::ContactGrid(QWidget* parent)
    : RecordGrid(parent)
{
    // Any key starts editing a cell, so typing on a selected row begins an edit without a double
    // click.
    setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setDragEnabled(true);
    // The grid is a drag source only and never accepts drops.
    setDragDropMode(QAbstractItemView::DragOnly);
}

void ContactGrid::setContactModel(ContactGridModel* model)
{
    m_contacts = model;
    setGridModel(model);
}

void ContactGrid::editPendingRow()
{
    if (!m_contacts || !m_contacts->hasPending())
        return;
    // Column 1 is the number column, because column 0 holds the check box.
    const QModelIndex cell = m_contacts->index(m_contacts->pendingRow(), 1);
    setCurrentIndex(cell);
    scrollTo(cell);
    edit(cell);
}

void ContactGrid::keyPressEvent(QKeyEvent* event)
{
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // Enter outside an edit saves the current row. During an edit, the editor handles Enter and
    // closeEditor emits the save instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        if (row >= 0)
            emit saveRequested(row);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down && m_contacts && row >= 0 && row >= m_contacts->rowCount() - 1) {
        // Past the last row nothing new is appended; a pending new row is dropped.
        if (row == m_contacts->pendingRow())
            m_contacts->cancelRow(row);
        event->accept();
        return;
    }
    RecordGrid::keyPressEvent(event);
}

void ContactGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Taken before the base call, so the emitted row is the row that was being edited.
    const int row = currentIndex().row();
    RecordGrid::closeEditor(editor, hint);
    // Enter in the editor commits the cell and saves the row at once.
    if (hint == QAbstractItemDelegate::SubmitModelCache && row >= 0)
        emit saveRequested(row);
}

void ContactGrid::startDrag(Qt::DropActions)
{
    if (!m_contacts)
        return;
    QList<qint64> ids = m_contacts->chosenIds();
    const QModelIndex at = currentIndex();
    // With nothing chosen, the current row is dragged, but only if it is a stored row; the pending
    // row (row == count()) has no id.
    if (ids.isEmpty() && at.isValid() && at.row() < m_contacts->count())
        ids << m_contacts->value(at.row(), QStringLiteral("id")).toLongLong();
    if (ids.isEmpty())
        return;
    QStringList text;
    for (qint64 id : ids)
        text << QString::number(id);
    auto* mime = new QMimeData;
    // The ids are joined by commas as Latin-1, for example "12,40", which is the format
    // ContactGridModel::mimeType names.
    mime->setData(ContactGridModel::mimeType(), text.join(QLatin1Char(',')).toLatin1());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

} // namespace tandrel

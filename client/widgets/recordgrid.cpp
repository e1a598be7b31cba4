#include "client/widgets/recordgrid.h"

#include "client/widgets/recordgridmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tandrel {

RecordGrid::RecordGrid(QWidget* parent)
    : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    setTabKeyNavigation(false);
}

void RecordGrid::setGridModel(RecordGridModel* model)
{
    m_model = model;
    setModel(model);
    setSelectionMode(
        model && model->hasCheckColumn() ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    if (!model)
        return;
    if (model->hasCheckColumn())
        horizontalHeader()->resizeSection(0, fontMetrics().horizontalAdvance(RecordGridModel::checkColumnTitle()) + 24);
    connect(model, &RecordGridModel::currentChanged, this, &RecordGrid::followModelCurrent);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!m_syncing && m_model && current.isValid())
            m_model->setCurrentRow(current.row());
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &RecordGrid::mirrorSelection);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        followModelCurrent(m_model->currentRow());
        fitColumns();
    });
    followModelCurrent(model->currentRow());
    fitColumns();
}

void RecordGrid::fitColumns()
{
    if (!m_model)
        return;
    QHeaderView* header = horizontalHeader();
    // A long list of numbers is not allowed to push every other column out of sight.
    const int bound = qMax(200, viewport()->width() / 2);
    const int last = m_model->columnCount() - 1;
    for (int column = m_model->hasCheckColumn() ? 1 : 0; column < last; ++column) {
        const int wanted = qMax(header->sectionSizeHint(column), sizeHintForColumn(column));
        header->resizeSection(column, qBound(40, wanted, bound));
    }
}

void RecordGrid::followModelCurrent(int row)
{
    if (!m_model || row < 0 || row >= m_model->count())
        return;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    m_syncing = true;
    const int column = current.isValid() ? current.column() : (m_model->hasCheckColumn() ? 1 : 0);
    const QModelIndex target = m_model->index(row, qMin(column, m_model->columnCount() - 1));
    if (m_model->hasCheckColumn())
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    scrollTo(target);
    m_syncing = false;
}

// Without a check column, the selection is the choice: rows newly selected join it at the end.
void RecordGrid::mirrorSelection()
{
    if (!m_model || m_model->hasCheckColumn())
        return;
    QList<bool> selected(m_model->count(), false);
    for (const QModelIndex& index : selectionModel()->selectedRows())
        selected[index.row()] = true;
    for (int row : m_model->chosenRows())
        if (!selected[row])
            m_model->setChosen(row, false);
    for (int row = 0; row < m_model->count(); ++row)
        if (selected[row])
            m_model->setChosen(row, true);
}

void RecordGrid::keyPressEvent(QKeyEvent* event)
{
    if (m_model && m_model->hasCheckColumn() && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        m_model->toggleChosen(m_model->currentRow());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RecordGrid::mousePressEvent(QMouseEvent* event)
{
    if (m_model && m_model->hasCheckColumn() && (event->modifiers() & Qt::ControlModifier)
        && event->button() == Qt::LeftButton) {
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid()) {
            m_model->setCurrentRow(at.row());
            m_model->toggleChosen(at.row());
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

} // namespace tandrel

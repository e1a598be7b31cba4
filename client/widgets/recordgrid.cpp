/*
 * Implements RecordGrid, a read-only QTableView that adopts a RecordGridModel through setGridModel
 * and keeps the two in step. The view's current row is pushed to the model, and the model's
 * currentChanged moves the view back; m_syncing stops that echo. Each model reset refits the
 * column widths and refreshes the failure label laid over the viewport. Choosing rows goes through
 * the model: with a check column by space and Ctrl+click, without one by mirroring the selection.
 * FittingDelegate caches cell sizes only while fitColumns runs.
 */
#include "client/widgets/recordgrid.h"

#include "client/widgets/recordgridmodel.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace tandrel {

namespace {

// The grid's cells as the standard delegate shows them. While the columns are fitted, the size a
// cell's text needs is laid out once for every text of the same shape and column, and not for each
// of the up to a thousand rows the view measures: the same text has the same size, and where the
// font gives the ten digits one width, so does a text that differs only in its digits (numbers,
// times, dates: most of a record's columns).
class FittingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Clears old sizes and checks whether each of '1' to '9' has the advance of '0' in this font.
    // Only then may digits be folded together in cache keys.
    void beginFit(const QFont& font)
    {
        m_sizes.clear();
        const QFontMetricsF metrics(font);
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        m_digitsAlike = true;
        for (char d = '1'; d <= '9'; ++d)
            m_digitsAlike = m_digitsAlike && metrics.horizontalAdvance(QLatin1Char(d)) == zero;
        m_fitting = true;
    }
    // Outside a fit, sizes come from the base delegate again and no cache is kept.
    void endFit()
    {
        m_fitting = false;
        m_sizes.clear();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant display = index.data(Qt::DisplayRole);
        // Only plain display strings are cached. Check cells and other types are measured each
        // time.
        if (!m_fitting || display.userType() != QMetaType::QString || index.data(Qt::CheckStateRole).isValid())
            return QStyledItemDelegate::sizeHint(option, index);
        QString key = display.toString();
        if (m_digitsAlike) {
            for (QChar& c : key) {
                if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
                    c = QLatin1Char('0');
            }
        }
        // U+FFFF separates the text from the column, so equal texts in different columns are
        // measured apart. Example: with alike digits, "17:45" in column 3 becomes "00:00", U+FFFF,
        // "3".
        key += QChar(0xFFFF) + QString::number(index.column());
        const auto it = m_sizes.constFind(key);
        if (it != m_sizes.constEnd())
            return *it;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        m_sizes.insert(key, size);
        return size;
    }

private:
    bool m_fitting = false;
    bool m_digitsAlike = false;
    // Mutable because sizeHint is const.
    mutable QHash<QString, QSize> m_sizes;
};

} // namespace

RecordGrid::RecordGrid(QWidget* parent)
    : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setWordWrap(false);
    // A fixed row height of font height plus 6 px means rows are never measured one by one.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    setTabKeyNavigation(false);
    // The view owns the delegate, and fitColumns finds it again with dynamic_cast.
    setItemDelegate(new FittingDelegate(this));
    // A child of the viewport, so the line lies over the cells; it stays hidden until showFailure
    // has text.
    m_failure = new QLabel(viewport());
    m_failure->setObjectName(QStringLiteral("failureLine"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->hide();
}

QString RecordGrid::failureLine() const
{
    // Empty whenever the label is hidden.
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void RecordGrid::showFailure()
{
    const QString text = m_model ? m_model->failure() : QString();
    m_failure->setText(text);
    // Fills the viewport with an 8 px margin on every side.
    m_failure->setGeometry(viewport()->rect().adjusted(8, 8, -8, -8));
    m_failure->setVisible(!text.isEmpty());
}

void RecordGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Keeps the label covering the viewport after a resize.
    m_failure->setGeometry(viewport()->rect().adjusted(8, 8, -8, -8));
}

void RecordGrid::setGridModel(RecordGridModel* model)
{
    m_model = model;
    setModel(model);
    // With a check column, the check box is the choice and only one row is selected. Without one,
    // the extended selection itself becomes the choice through mirrorSelection.
    setSelectionMode(
        model && model->hasCheckColumn() ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    if (!model)
        return;
    m_exportNotice = std::make_unique<LongJobNotice>(model->context());
    connect(model, &RecordGridModel::exportStarted, this, [this] { m_exportNotice->started(); });
    connect(model, &RecordGridModel::exportBuilt, this, [this](bool ok) {
        m_exportNotice->ended(this, QStringLiteral("导出数据"),
            ok ? QStringLiteral("要导出的数据已准备好，请回到窗口选择保存位置。") : QStringLiteral("导出数据失败。"));
    });
    if (model->hasCheckColumn())
        horizontalHeader()->resizeSection(0, fontMetrics().horizontalAdvance(RecordGridModel::checkColumnTitle()) + 24);
    connect(model, &RecordGridModel::currentChanged, this, &RecordGrid::followModelCurrent);
    // Pushes the view's current row to the model, except while followModelCurrent is moving it.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!m_syncing && m_model && current.isValid())
            m_model->setCurrentRow(current.row());
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &RecordGrid::mirrorSelection);
    // After a reset, the current row, widths and failure line are all redone for the new rows.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        followModelCurrent(m_model->currentRow());
        fitColumns();
        showFailure();
    });
    connect(model, &RecordGridModel::loaded, this, &RecordGrid::showFailure);
    // Brings the view in line with a model that already holds rows.
    followModelCurrent(model->currentRow());
    fitColumns();
    showFailure();
}

void RecordGrid::fitColumns()
{
    if (!m_model)
        return;
    QHeaderView* header = horizontalHeader();
    // A long list of numbers is not allowed to push every other column out of sight.
    const int bound = qMax(200, viewport()->width() / 2);
    const int last = m_model->columnCount() - 1;
    auto* fitting = dynamic_cast<FittingDelegate*>(itemDelegate());
    if (fitting)
        fitting->beginFit(font());
    // Skips the check column and the last column, which stretches over the rest.
    for (int column = m_model->hasCheckColumn() ? 1 : 0; column < last; ++column) {
        // Takes the wider of the title and the cells of the rows in sight, which the delegate
        // measures.
        const int wanted = qMax(header->sectionSizeHint(column), sizeHintForColumn(column));
        header->resizeSection(column, qBound(40, wanted, bound));
    }
    if (fitting)
        fitting->endFit();
}

void RecordGrid::followModelCurrent(int row)
{
    // Rows out of range, including -1 for none, are ignored.
    if (!m_model || row < 0 || row >= m_model->count())
        return;
    const QModelIndex current = selectionModel()->currentIndex();
    // Already current, so no move; this also ends the round trip from the model.
    if (current.isValid() && current.row() == row)
        return;
    m_syncing = true;
    // Keeps the cursor's column, or else the first data column.
    const int column = current.isValid() ? current.column() : (m_model->hasCheckColumn() ? 1 : 0);
    const QModelIndex target = m_model->index(row, qMin(column, m_model->columnCount() - 1));
    // With a check column, the current row is also selected. Without one, NoUpdate moves the
    // cursor but leaves the selection, which is the choice, as it is.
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
    // One flag per model row, set for each selected row.
    QList<bool> selected(m_model->count(), false);
    for (const QModelIndex& index : selectionModel()->selectedRows())
        selected[index.row()] = true;
    // Rows no longer selected are released first; then selected rows are chosen in row order.
    // setChosen ignores rows already chosen, so they keep their place. Example: chosen [5, 2] and
    // selection {2, 3} give [2, 3].
    for (int row : m_model->chosenRows())
        if (!selected[row])
            m_model->setChosen(row, false);
    for (int row = 0; row < m_model->count(); ++row)
        if (selected[row])
            m_model->setChosen(row, true);
}

void RecordGrid::keyPressEvent(QKeyEvent* event)
{
    // Only a space with no modifiers toggles the current row; any other key goes to the table.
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
        // Ctrl+left click on a cell makes it current and toggles it, and the event is consumed so
        // the table's own Ctrl selection does not run. A click off the cells falls through.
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

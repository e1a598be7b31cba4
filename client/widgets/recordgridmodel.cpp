/*
 * Implements RecordGridModel, a table model over an sql::RowSet. m_columns names the fields shown,
 * m_shownFields maps each one to its column in the current rows, and an optional leading check
 * column shows the chosen rows. load runs the query on a job and resets the model on the GUI
 * thread; setRows takes rows directly; writeThenLoad writes through m_writes and then reloads. The
 * choice is kept both as per-row flags and in choosing order, and each change emits countsChanged.
 * exportListing reruns the last query on a job, builds the workbook there and offers it for
 * saving.
 */
#include "client/widgets/recordgridmodel.h"

#include "client/core/appcontext.h"
#include "common/logging.h"

#include <QSqlError>

namespace tandrel {

RecordGridModel::RecordGridModel(AppContext& context, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_context(context)
    , m_columns(std::move(columns))
    , m_writes(context, this)
{
    // Until setRows, no shown column is mapped to a field.
    for (int i = 0; i < m_columns.size(); ++i)
        m_shownFields << -1;
}

RecordGridModel::~RecordGridModel()
{
    m_loading.cancel();
    m_exporting.cancel();
}

QString RecordGridModel::checkColumnTitle()
{
    return QStringLiteral("选择");
}

void RecordGridModel::setCheckColumn(bool on)
{
    // The same value causes no reset.
    if (on == m_checkColumn)
        return;
    // A reset, because adding or removing the check column shifts every column index by one.
    beginResetModel();
    m_checkColumn = on;
    endResetModel();
}

QString RecordGridModel::unreachableLine()
{
    return unreadableLine(true);
}

QString RecordGridModel::failedLine()
{
    return unreadableLine(false);
}

sql::RowSet RecordGridModel::fetch(
    AppContext& context, const RecordQuery& query, const std::function<bool()>& stop, bool* unreachable)
{
    // Cleared first, so every early return leaves it false.
    if (unreachable)
        *unreachable = false;
    // An empty statement gives an empty, successful set without touching the database.
    if (query.statement.isEmpty()) {
        sql::RowSet none;
        none.ok = true;
        return none;
    }
    Database& database = context.database();
    QSqlDatabase db = database.connection();
    sql::RowSet rows = sql::fetchRowSet(db, query.statement, query.values, stop);
    // Returns on success, and also on a failure not caused by a lost connection.
    if (rows.ok || !database.connectionLost(db, QSqlError()))
        return rows;
    // A read changes nothing: after a lost connection it is run once more on a new one.
    qCInfo(lcStore) << "listing lost its connection:" << rows.error;
    // Runs once more only if reconnecting works; otherwise the first failure is returned.
    if (database.reconnect())
        rows = sql::fetchRowSet(database.connection(), query.statement, query.values, stop);
    // Reported as unreachable only when the connection is found lost after the retry as well.
    if (!rows.ok && unreachable)
        *unreachable = database.connectionLost(database.connection(), QSqlError());
    return rows;
}

void RecordGridModel::load(const RecordQuery& query)
{
    // Kept before the job runs, so reload and export use this query even if the load is cancelled.
    m_query = query;
    // Cancels an earlier load so that its older result cannot replace this one.
    m_loading.cancel();
    AppContext* context = &m_context;
    struct Listed {
        sql::RowSet rows;
        bool unreachable = false;
    };
    m_loading = m_context.jobs().run<Listed>(
        this,
        [context, query](Job& job) {
            // Holds a ThreadConnection on the job's thread for the whole fetch.
            ThreadConnection connection(context->database());
            Listed out;
            out.rows = fetch(
                *context, query, [&job] { return job.stopRequested(); }, &out.unreachable);
            return out;
        },
        [this](const Listed& listed) {
            const sql::RowSet& rows = listed.rows;
            if (!rows.ok)
                qCWarning(lcStore) << "listing failed:" << rows.error;
            // The rows' buffers are shared, not copied: taking them is a moment, whatever their number.
            setRows(rows);
            // Set after setRows, which clears m_failure.
            m_failure = rows.ok ? QString() : listed.unreachable ? unreachableLine() : failedLine();
            emit loaded(rows.ok);
        });
}

void RecordGridModel::writeThenLoad(
    std::function<bool(QSqlDatabase& db)> write, const RecordQuery& query, std::function<void(bool)> done)
{
    // Stored first, so the reload after the write lists this query.
    m_query = query;
    m_writes.write<bool>(std::move(write), [this, done](const bool& ok) {
        if (done)
            done(ok);
        // Reloads whether or not the write succeeded, after the caller's done has run.
        reload();
    });
}

void RecordGridModel::setRows(const sql::Rows& rows)
{
    setRows(sql::RowSet::fromRows(rows));
}

void RecordGridModel::setRows(sql::RowSet rows)
{
    m_failure.clear();
    beginResetModel();
    m_rows = std::move(rows);
    // Maps each shown field by name into the new rows.
    for (int i = 0; i < m_columns.size(); ++i)
        m_shownFields[i] = m_rows.columnOf(m_columns[i].field);
    // New rows start with nothing chosen, and the current row is the first one, or -1 when there
    // are none.
    m_chosen.assign(size_t(m_rows.rowCount()), 0);
    m_chosenOrder.clear();
    m_current = m_rows.isEmpty() ? -1 : 0;
    endResetModel();
    // The counts and the current row are sent after the reset, so listeners see the new rows.
    emitCounts();
    emit currentChanged(m_current);
}

void RecordGridModel::clear()
{
    // Keeps the column layout with zero rows and no failure.
    sql::RowSet none(m_rows.columns);
    none.ok = true;
    setRows(std::move(none));
}

QString RecordGridModel::value(int row, const QString& field) const
{
    return m_rows.text(row, m_rows.columnOf(field));
}

bool RecordGridModel::isChosen(int row) const
{
    // Out-of-range rows count as not chosen.
    return row >= 0 && row < count() && m_chosen[size_t(row)];
}

void RecordGridModel::setChosen(int row, bool chosen)
{
    // Out-of-range or unchanged rows do nothing, so choosing a row twice never adds it to the
    // order twice.
    if (row < 0 || row >= count() || isChosen(row) == chosen)
        return;
    m_chosen[size_t(row)] = chosen ? 1 : 0;
    if (chosen)
        m_chosenOrder.append(row);
    else
        m_chosenOrder.removeOne(row);
    emitChoiceChanged(row);
    emitCounts();
}

void RecordGridModel::chooseAll()
{
    // Rows not yet chosen join the order in row order, after those already chosen.
    if (chosenCount() == count())
        return;
    for (int row = 0; row < count(); ++row) {
        if (!m_chosen[size_t(row)]) {
            m_chosen[size_t(row)] = 1;
            m_chosenOrder.append(row);
        }
    }
    // -1 stands for every row.
    emitChoiceChanged(-1);
    emitCounts();
}

void RecordGridModel::releaseAll()
{
    if (m_chosenOrder.isEmpty())
        return;
    std::fill(m_chosen.begin(), m_chosen.end(), 0);
    m_chosenOrder.clear();
    emitChoiceChanged(-1);
    emitCounts();
}

QStringList RecordGridModel::chosenValues(const QString& field) const
{
    QStringList out;
    out.reserve(m_chosenOrder.size());
    // In choosing order. Example: choosing row 4 and then row 1 lists row 4's value first.
    for (int row : m_chosenOrder)
        out << value(row, field);
    return out;
}

void RecordGridModel::setCurrentRow(int row)
{
    // No signal when the row does not change.
    if (row < 0 || row >= count() || row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
}

bool RecordGridModel::next()
{
    // False at the last row, and with no rows at all (m_current -1, count 0).
    if (m_current + 1 >= count())
        return false;
    setCurrentRow(m_current + 1);
    return true;
}

bool RecordGridModel::previous()
{
    if (m_current <= 0)
        return false;
    setCurrentRow(m_current - 1);
    return true;
}

ExportTable RecordGridModel::exportTable(const GridExport& layout, const sql::RowSet& rows)
{
    ExportTable table;
    table.titles = layout.titles;
    table.rangeLetter = layout.rangeLetter;
    QList<int> at;
    // Each export field is looked up once, not once per row.
    for (const QString& field : layout.fields)
        at << rows.columnOf(field);
    table.rows.reserve(size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList out;
        out.reserve(at.size());
        for (int i : at)
            out << rows.text(r, i);
        table.rows.push_back(std::move(out));
    }
    return table;
}

void RecordGridModel::exportListing(const GridExport& layout, std::function<void(ExportOutcome)> done)
{
    // m_exportDialogOpen covers the time the save dialog is open inside the result callback, so a
    // second request then does nothing.
    if (m_exporting.running() || m_exportDialogOpen)
        return; // one export at a time; the first one's dialog is on its way
    AppContext* context = &m_context;
    // The query is copied so the job does not read the model.
    const RecordQuery query = m_query;
    emit exportStarted();
    // The listing and the workbook are both made on the job; the window only offers the finished
    // workbook for saving.
    m_exporting = m_context.jobs().run<BuiltWorkbook>(
        this,
        [context, query, layout](Job& job) {
            ThreadConnection connection(context->database());
            BuiltWorkbook built;
            // The fetch stops when the job is asked to stop.
            sql::RowSet rows = fetch(*context, query, [&job] { return job.stopRequested(); });
            if (!rows.ok) {
                built.error = rows.error;
                return built;
            }
            return buildWorkbook(exportTable(layout, rows));
        },
        [this, done](const BuiltWorkbook& built) {
            if (!built.ok())
                qCWarning(lcStore) << "export listing failed:" << built.error;
            emit exportBuilt(built.ok());
            m_exportDialogOpen = true;
            const ExportOutcome outcome = offerWorkbook(m_context.dialogs(), built);
            m_exportDialogOpen = false;
            if (done)
                done(outcome);
        });
}

int RecordGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int RecordGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size()) + (m_checkColumn ? 1 : 0);
}

int RecordGridModel::fieldColumn(int shownColumn) const
{
    // Removes the check column's offset. The check column itself and indexes out of range give -1.
    const int at = shownColumn - (m_checkColumn ? 1 : 0);
    return at >= 0 && at < m_shownFields.size() ? m_shownFields.at(at) : -1;
}

QVariant RecordGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int row = index.row();
    if (m_checkColumn && index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return isChosen(row) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    // Data cells answer only display and tooltip roles, both with the cell text.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    return m_rows.text(row, fieldColumn(index.column()));
}

bool RecordGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Only the check state of a check cell can be set.
    if (!m_checkColumn || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    setChosen(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_checkColumn && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Rows are numbered from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return QVariant();
    if (m_checkColumn && section == 0)
        return checkColumnTitle();
    return m_columns.at(section - (m_checkColumn ? 1 : 0)).title;
}

void RecordGridModel::emitCounts()
{
    emit countsChanged(count(), chosenCount());
}

void RecordGridModel::emitChoiceChanged(int row)
{
    // Without a check column or rows, nothing needs repainting.
    if (!m_checkColumn || count() == 0)
        return;
    // Row -1 spans the check cells of every row, from 0 to count() - 1.
    const QModelIndex from = index(row < 0 ? 0 : row, 0);
    const QModelIndex to = index(row < 0 ? count() - 1 : row, 0);
    emit dataChanged(from, to, { Qt::CheckStateRole });
}

} // namespace tandrel

#include "client/widgets/recordgridmodel.h"

#include "client/core/appcontext.h"
#include "common/logging.h"

namespace tandrel {

RecordGridModel::RecordGridModel(AppContext& context, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_context(context)
    , m_columns(std::move(columns))
{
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
    if (on == m_checkColumn)
        return;
    beginResetModel();
    m_checkColumn = on;
    endResetModel();
}

sql::Rows RecordGridModel::fetch(AppContext& context, const RecordQuery& query)
{
    if (query.statement.isEmpty())
        return sql::Rows { {}, {}, true, {} };
    return sql::fetchAll(context.database().connection(), query.statement, query.values);
}

void RecordGridModel::load(const RecordQuery& query)
{
    m_query = query;
    m_loading.cancel();
    m_loadPending = true;
    AppContext* context = &m_context;
    m_loading = m_context.jobs().run<sql::Rows>(
        this,
        [context, query](Job&) {
            sql::Rows rows = fetch(*context, query);
            context->database().closeThreadConnection();
            return rows;
        },
        [this](const sql::Rows& rows) {
            m_loadPending = false;
            if (!rows.ok)
                qCWarning(lcStore) << "listing failed:" << rows.error;
            setRows(rows);
            emit loaded(rows.ok);
        });
}

void RecordGridModel::setRows(const sql::Rows& rows)
{
    beginResetModel();
    m_fields = rows.columns;
    for (int i = 0; i < m_columns.size(); ++i)
        m_shownFields[i] = m_fields.indexOf(m_columns[i].field);
    m_rows = rows.rows;
    m_chosen.assign(m_rows.size(), 0);
    m_chosenOrder.clear();
    m_current = m_rows.empty() ? -1 : 0;
    endResetModel();
    emitCounts();
    emit currentChanged(m_current);
}

void RecordGridModel::clear()
{
    setRows(sql::Rows { m_fields, {}, true, {} });
}

QString RecordGridModel::value(int row, const QString& field) const
{
    if (row < 0 || row >= count())
        return QString();
    const int at = m_fields.indexOf(field);
    const QStringList& values = m_rows[size_t(row)];
    return at >= 0 && at < values.size() ? values.at(at) : QString();
}

bool RecordGridModel::isChosen(int row) const
{
    return row >= 0 && row < count() && m_chosen[size_t(row)];
}

void RecordGridModel::setChosen(int row, bool chosen)
{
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
    if (chosenCount() == count())
        return;
    for (int row = 0; row < count(); ++row) {
        if (!m_chosen[size_t(row)]) {
            m_chosen[size_t(row)] = 1;
            m_chosenOrder.append(row);
        }
    }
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
    for (int row : m_chosenOrder)
        out << value(row, field);
    return out;
}

void RecordGridModel::setCurrentRow(int row)
{
    if (row < 0 || row >= count() || row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
}

bool RecordGridModel::next()
{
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

ExportTable RecordGridModel::exportTable(const GridExport& layout, const sql::Rows& rows) const
{
    ExportTable table;
    table.titles = layout.titles;
    table.rangeLetter = layout.rangeLetter;
    QList<int> at;
    for (const QString& field : layout.fields)
        at << rows.columns.indexOf(field);
    table.rows.reserve(rows.rows.size());
    for (const QStringList& values : rows.rows) {
        QStringList out;
        out.reserve(at.size());
        for (int i : at)
            out << (i >= 0 && i < values.size() ? values.at(i) : QString());
        table.rows.push_back(std::move(out));
    }
    return table;
}

void RecordGridModel::exportListing(const GridExport& layout, std::function<void(ExportOutcome)> done)
{
    if (m_exportPending)
        return; // one export at a time; the first one's dialog is on its way
    m_exportPending = true;
    AppContext* context = &m_context;
    const RecordQuery query = m_query;
    m_exporting = m_context.jobs().run<sql::Rows>(
        this,
        [context, query](Job&) {
            sql::Rows rows = fetch(*context, query);
            context->database().closeThreadConnection();
            return rows;
        },
        [this, layout, done](const sql::Rows& rows) {
            m_exportPending = false;
            ExportOutcome outcome = ExportOutcome::Failed;
            if (!rows.ok) {
                qCWarning(lcStore) << "export listing failed:" << rows.error;
                m_context.dialogs().info(
                    QStringLiteral("导入数据出错！请检查文件的格式是否正确！"), QStringLiteral("提示信息"));
            } else {
                outcome = tandrel::exportTable(m_context.dialogs(), exportTable(layout, rows));
            }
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
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const int at = fieldColumn(index.column());
    const QStringList& values = m_rows[size_t(row)];
    return at >= 0 && at < values.size() ? values.at(at) : QString();
}

bool RecordGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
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
    if (!m_checkColumn || count() == 0)
        return;
    const QModelIndex from = index(row < 0 ? 0 : row, 0);
    const QModelIndex to = index(row < 0 ? count() - 1 : row, 0);
    emit dataChanged(from, to, { Qt::CheckStateRole });
}

} // namespace tandrel

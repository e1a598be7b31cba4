#pragma once
// The record grid's model: the rows of one listing query, shown as text columns, with an optional
// check column "选择" for choosing rows, the choice kept in the order the user chose the rows, the
// current row, the counts, and the export of the current listing through the one export routine.
// No widgets here: RecordGrid (recordgrid.h) is the thin view over it.
//
// Adopting it in a record window:
//
//     m_model = new RecordGridModel(context,
//         { { "状态", "tag" }, { "数量", "num" }, { "发送时间", "intime" } }, this);
//     m_model->setCheckColumn(true);                       // "选择" in front
//     wwDBGrid1 = new RecordGrid(this);
//     wwDBGrid1->setGridModel(m_model);
//     connect(m_model, &RecordGridModel::countsChanged, this, [this](int listed, int chosen) {
//         allmobno->setText(QString::number(listed));
//         selmobno->setText(QString::number(chosen));
//     });
//     connect(m_model, &RecordGridModel::currentChanged, this, [this] {
//         DBMemo1->setPlainText(m_model->currentValue("mobno"));
//     });
//     m_model->load({ "select ... from send where uid = ? order by sid desc", { uid } });
//
// load() runs the statement on a background job (the window stays live) and replaces the rows
// when it finishes; loaded() follows. Fields are looked up by the column names of the query, so a
// listing may select more fields than it shows (keys, the numbers of a record). Every load, and
// setRows(), releases the choice and makes the first row current. For the export:
//
//     m_model->exportListing({ { "手机号码", "状态" }, { "mobno", "tag" }, QLatin1Char('d') });
//
// runs the current listing again and writes what it reads.
#include "client/core/storewriter.h"
#include "client/sheets/spreadsheetexport.h"
#include "client/store/listing.h"
#include "client/store/rowset.h"
#include "client/store/sql.h"
#include "common/backgroundjob.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

namespace tandrel {

class AppContext;

class RecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RecordGridModel(AppContext& context, QList<GridColumn> columns, QObject* parent = nullptr);
    AppContext& context() const { return m_context; }
    ~RecordGridModel() override;

    // The check column "选择" in front of the shown columns.
    void setCheckColumn(bool on);
    bool hasCheckColumn() const { return m_checkColumn; }
    static QString checkColumnTitle();

    // Listings. load() runs on a background job; a newer load cancels one still running. A failed
    // query empties the list, logs why and leaves failure() saying so: an empty list is never
    // shown as if the store held nothing.
    void load(const RecordQuery& query);
    void reload() { load(m_query); }
    const RecordQuery& query() const { return m_query; }
    // A change to the store followed by the listing: `write` runs as a job of the model's writer
    // (one after another), then the current query (`query`, or a newer one asked for meanwhile) is
    // listed. `done` hears on this thread whether the write succeeded; the listing follows either way.
    void writeThenLoad(
        std::function<bool(QSqlDatabase& db)> write, const RecordQuery& query, std::function<void(bool)> done = {});
    // A load started and its rows not in yet, or a write that a listing is to follow.
    bool loading() const { return m_loading.running() || m_writes.busy(); }
    // A write of writeThenLoad() or writer() waiting or running.
    bool writing() const { return m_writes.busy(); }
    // The writes to the store of this model's window, one after another.
    StoreWriter& writer() { return m_writes; }
    // Replaces the rows at once with rows already read.
    void setRows(const sql::Rows& rows);
    void setRows(sql::RowSet rows);
    void clear();

    // Reads a listing on the calling thread's connection (the work of load()); `stop` ends it early.
    // A read that lost the server's connection is read again once on a new one; unreachable (when
    // given) says whether the server could not be reached.
    static sql::RowSet fetch(AppContext& context, const RecordQuery& query,
        const std::function<bool()>& stop = std::function<bool()>(), bool* unreachable = nullptr);

    // Why the last listing could not be read, in words for the window; empty after a good one.
    const QString& failure() const { return m_failure; }
    static QString unreachableLine();
    static QString failedLine();

    // Rows of the list.
    int count() const { return m_rows.rowCount(); }
    QString value(int row, const QString& field) const;
    bool hasField(const QString& field) const { return m_rows.columns.contains(field); }
    // The bytes the rows take.
    size_t rowMemory() const { return m_rows.memoryBytes(); }

    // Choice, in the order of choosing.
    bool isChosen(int row) const;
    void setChosen(int row, bool chosen);
    void toggleChosen(int row) { setChosen(row, !isChosen(row)); }
    // Chooses every row not chosen yet, in list order after those already chosen.
    void chooseAll();
    void releaseAll();
    QList<int> chosenRows() const { return m_chosenOrder; }
    int chosenCount() const { return int(m_chosenOrder.size()); }
    // The values of one field of the chosen rows, in the order of choosing.
    QStringList chosenValues(const QString& field) const;

    // The current row (-1 when the list is empty).
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    bool next();
    bool previous();
    QString currentValue(const QString& field) const { return value(m_current, field); }

    // The export table of some rows, as the export routine takes it.
    static ExportTable exportTable(const GridExport& layout, const sql::RowSet& rows);
    // Runs the current listing again in the background and builds the workbook there too, then
    // offers it through the one export routine (its save dialog and messages). `done` gets the
    // outcome.
    void exportListing(const GridExport& layout, std::function<void(ExportOutcome)> done = {});

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // An export's listing and workbook are being made; then made (or not), before the save dialog.
    // The grid showing the model tells a long one on the desktop when its window is out of sight.
    void exportStarted();
    void exportBuilt(bool ok);
    // After a load finished (or failed: ok false, failure() saying why) and the rows are in.
    void loaded(bool ok);
    // The listed and chosen counts, after every change of either.
    void countsChanged(int listed, int chosen);
    // The current row moved (or its content changed with a new listing).
    void currentChanged(int row);

private:
    int fieldColumn(int shownColumn) const;
    void emitCounts();
    void emitChoiceChanged(int row);

    AppContext& m_context;
    QList<GridColumn> m_columns;
    bool m_checkColumn = false;
    RecordQuery m_query;
    JobHandle m_loading;
    StoreWriter m_writes;
    JobHandle m_exporting;
    bool m_exportDialogOpen = false; // the save dialog of an export is open (a second one waits for it)

    QList<int> m_shownFields; // per shown column, its field's position in the rows (-1: absent)
    sql::RowSet m_rows;
    QString m_failure;
    std::vector<char> m_chosen; // per row
    QList<int> m_chosenOrder;
    int m_current = -1;
};

} // namespace tandrel

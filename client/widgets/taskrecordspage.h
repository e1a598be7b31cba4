#pragma once
// The records page of the fax and voice windows: the tasks a user sent between two dates, newest
// first, with "查询", an export button, and a click on a row that opens the task's progress.
#include "client/tasks/sendtask.h"
#include "client/widgets/recordgridmodel.h"

#include <QDate>
#include <QWidget>
#include <functional>

class QDateEdit;
class QPushButton;

namespace tandrel {

class AppContext;
class RecordGrid;

struct TaskRecordsConfig {
    QList<GridColumn> columns;
    // The listing of a user's records between two days.
    std::function<DatedListing(const QString& uid, const QDate& from, const QDate& to)> listing;
    QString exportCaption;
    GridExport exportLayout;
};

// A page's config: columns of `titles` over `fields`, and the button `exportCaption` that exports
// the same fields under `exportTitles`.
TaskRecordsConfig taskRecordsConfig(const QStringList& titles, const QStringList& fields,
    std::function<DatedListing(const QString& uid, const QDate& from, const QDate& to)> listing,
    const QString& exportCaption, const QStringList& exportTitles);

class TaskRecordsPage : public QWidget {
    Q_OBJECT
public:
    TaskRecordsPage(AppContext& context, TaskRecordsConfig config, QWidget* parent = nullptr);

    // The last seven days: the start date today minus 7, the end date today.
    void resetDates();
    // Lists the records between the chosen dates.
    void query();
    RecordGridModel* model() const { return m_model; }

    QDateEdit* sdate = nullptr;
    QDateEdit* edate = nullptr;
    QPushButton* btquery = nullptr; // "查询"
    QPushButton* btexport = nullptr;
    RecordGrid* grid = nullptr;

signals:
    // A cell of a listed record was clicked: its task number and count.
    void taskChosen(const QString& taskNumber, int count);

private:
    AppContext& m_context;
    TaskRecordsConfig m_config;
    RecordGridModel* m_model = nullptr;
};

} // namespace tandrel

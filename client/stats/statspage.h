#pragma once
// The statistics page "统计": a period (from, to, by day, week or month), the chart of one view of
// it (sent, billed, spending, replies and opt-outs), the table of every figure, and the reply rate
// of each message text within a window of hours after its sends. Everything is read on jobs
// (statistics.h, replyrates.h); the page shows what they hand back. The chart saves as PNG, the
// table through the one export routine.
#include "client/stats/replyrates.h"
#include "client/stats/statistics.h"
#include "client/store/rowset.h"
#include "common/backgroundjob.h"

#include <QWidget>
#include <array>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace tandrel {

class AppContext;
class HandOver;
class RecordGrid;
class RecordGridModel;

namespace stats {

class StatsChart;

enum class ChartView { Sent, Billed, Spending, Replies };

// What the page's jobs hand back: the figures and their table, its rows made on a job too.
struct Reading {
    Statistics statistics;
    sql::RowSet table;
};

class StatsPage : public QWidget {
    Q_OBJECT
public:
    StatsPage(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~StatsPage() override;

    // "查询": the figures of the period chosen.
    void query();
    // "计算回复率".
    void computeRates();
    void setPeriod(const QDate& from, const QDate& to, Bucket bucket);
    void setView(ChartView view);
    bool busy() const
    {
        return m_reading[0].running() || m_reading[1].running() || m_folding.running() || m_rating.running();
    }
    const Statistics& statistics() const { return m_statistics; }
    const ReplyRates& rates() const { return m_rates; }
    StatsChart* chart() const { return m_chart; }
    // "保存图片" and "Excel导出".
    void savePicture();
    void exportTable();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showReading(const Reading& reading, qint64 elapsedMs);
    void showStatistics(const sql::RowSet& table);
    void showTableIfShown();
    void showChart();
    void showRates();
    Prices prices() const;

    AppContext& m_context;
    std::array<JobHandle, kAllParts.size()> m_reading;
    JobHandle m_folding;
    JobHandle m_rating;
    JobHandle m_exporting;
    Statistics m_statistics;
    ReplyRates m_rates;
    bool m_shownOnce = false;
    std::optional<sql::RowSet> m_pendingTable; // the table of the last figures, until its tab is shown

    QDateEdit* sdate = nullptr;
    QDateEdit* edate = nullptr;
    QComboBox* bucket = nullptr;
    QComboBox* view = nullptr;
    QPushButton* btquery = nullptr;
    QTabWidget* pages = nullptr;
    StatsChart* m_chart = nullptr;
    QLabel* readout = nullptr;
    RecordGridModel* m_table = nullptr;
    RecordGrid* grid = nullptr;
    QSpinBox* hours = nullptr;
    QPushButton* btrates = nullptr;
    RecordGridModel* m_rateTable = nullptr;
    QLabel* status = nullptr;
    QPushButton* btpng = nullptr;
    QPushButton* btexport = nullptr;
};

} // namespace stats
} // namespace tandrel

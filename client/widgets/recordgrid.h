#pragma once
// The record grid: a read-only table over a RecordGridModel (recordgridmodel.h tells how to adopt
// both). The view only shows and forwards: the current row follows the cursor both ways, and rows
// are chosen by their check box in "选择", by the space bar on the current row, or by Ctrl+click.
// Without a check column the ordinary multi-row selection (Ctrl/Shift+click) is the choice.
// A listing that could not be read says so in a line over the empty grid.
#include "client/widgets/jobnotice.h"

#include <QTableView>
#include <memory>

class QLabel;

namespace tandrel {

class RecordGridModel;

class RecordGrid : public QTableView {
    Q_OBJECT
public:
    explicit RecordGrid(QWidget* parent = nullptr);

    void setGridModel(RecordGridModel* model);
    RecordGridModel* gridModel() const { return m_model; }
    // The line shown over the grid (empty: none).
    QString failureLine() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followModelCurrent(int row);
    // Each column as wide as its title and the rows in sight, within a bound; the last one takes
    // the rest.
    void fitColumns();
    void mirrorSelection();
    void showFailure();

    RecordGridModel* m_model = nullptr;
    bool m_syncing = false;
    QLabel* m_failure = nullptr;
    std::unique_ptr<LongJobNotice> m_exportNotice; // the model's exports, told when long and out of sight
};

} // namespace tandrel

#pragma once
// The builder of what every record listing lays out alike: the end of its search row (the key field
// and "查找"; Enter in the field searches too), the grid over the listing's model, the counts row
// ("全选" choosing or releasing every row, "共" the rows listed and the rows chosen) and the row
// moves "上一条" / "下一条". The window puts its own controls around them and keeps its names.
//
//     RecordRows rows(this, m_model);
//     auto* search = new QHBoxLayout;
//     search->addWidget(ComboBox1);
//     keystr = rows.addSearch(search, "keystr", 20, {}, "btsch", [this] { searchListing(); }).key;
//     layout->addLayout(search);
//     wwDBGrid1 = rows.addGrid(layout, new RecordGrid(this), "wwDBGrid1");
//     QHBoxLayout* counts = rows.addCounts(layout, RecordRows::Counters::Labels, "条   选中", "条");
//     rows.addMoves(counts);
#include <QString>
#include <functional>

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tandrel {

class RecordGrid;
class RecordGridModel;

class RecordRows {
public:
    RecordRows(QWidget* owner, RecordGridModel* model);

    struct Search {
        QLineEdit* key = nullptr;
        QPushButton* button = nullptr;
    };
    // Adds the key field (taking the row's spare width) and the "查找" button to `row`.
    Search addSearch(QHBoxLayout* row, const char* keyName, int maxLength, const QString& keyCaption,
        const char* buttonName, std::function<void()> search);

    // Names the grid, puts it over the model (unless it has one already) and adds it to `into`,
    // taking the spare height.
    template <typename Grid> Grid* addGrid(QBoxLayout* into, Grid* grid, const char* name, const QString& caption = {})
    {
        placeGrid(into, grid, name, caption);
        return grid;
    }

    // How the counts show: labels, or read-only fields that can be copied from.
    enum class Counters { Labels, Fields };
    // Adds the counts row to `into`: "全选" (CheckBox1), "共", allmobno, `between`, selmobno,
    // `after`, then the spare width. The counts follow the model; "全选" is cleared with the
    // choice when `clearWithChoice`.
    QHBoxLayout* addCounts(
        QBoxLayout* into, Counters counters, const QString& between, const QString& after, bool clearWithChoice = true);
    QCheckBox* chooseAll() const { return m_chooseAll; }

    // Adds "上一条" (btpv) and "下一条" (btnt) to `row`.
    void addMoves(QHBoxLayout* row);

private:
    void placeGrid(QBoxLayout* into, RecordGrid* grid, const char* name, const QString& caption);

    QWidget* m_owner;
    RecordGridModel* m_model;
    QCheckBox* m_chooseAll = nullptr;
};

} // namespace tandrel

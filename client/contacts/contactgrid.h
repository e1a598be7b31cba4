#pragma once
// The address book's contact grid: the record grid with cells edited in place. Enter (also the one
// that ends an edit) asks the window to save the current row; Down on the pending new row drops
// it; dragging rows carries the chosen contacts (or the dragged row) to the group tree.
#include "client/widgets/recordgrid.h"

namespace tandrel {

class ContactGridModel;

class ContactGrid : public RecordGrid {
    Q_OBJECT
public:
    explicit ContactGrid(QWidget* parent = nullptr);
    void setContactModel(ContactGridModel* model);

    // Puts the pending new row into editing, in the number column.
    void editPendingRow();

signals:
    void saveRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    ContactGridModel* m_contacts = nullptr;
};

} // namespace tandrel

#pragma once
// The address book's editable contact list: the record grid's model with the check column "选择",
// cells that can be edited in place, and one pending new row at the end. Edits wait in the model
// until the window saves the row (Save on Enter) or cancels it. No widgets.
#include "client/contacts/addressbook.h"
#include "client/widgets/recordgridmodel.h"

#include <QHash>
#include <QSet>

namespace tandrel {

class ContactGridModel : public RecordGridModel {
    Q_OBJECT
public:
    ContactGridModel(AppContext& context, QObject* parent = nullptr);

    // The new row appended by "&A新增"; -1 when there is none.
    int pendingRow() const { return m_pending ? count() : -1; }
    bool hasPending() const { return m_pending; }
    void appendPendingRow();
    // Drops the row's edits (and the pending row itself).
    void cancelRow(int row);
    bool hasEdits(int row) const { return m_unsaved.contains(row) || row == pendingRow(); }

    // The contact of a row as shown, edits included.
    addressbook::Contact contact(int row) const;
    // Keeps the saved values of a row of the list (the listing is not read again for an update).
    void rowSaved(int row, const addressbook::Contact& contact);
    // The keys and numbers of the chosen rows, in the order of choosing.
    QList<qint64> chosenIds() const;
    QStringList chosenNumbers() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The drag format of chosen contacts: their ids, comma-separated.
    static QString mimeType() { return QStringLiteral("application/x-tandrel-contacts"); }

private:
    QString fieldOf(int column) const;
    QString shown(int row, const QString& field) const;

    bool m_pending = false;
    QHash<int, QHash<QString, QString>> m_edits; // row -> field -> value; the pending row by count()
    QSet<int> m_unsaved;
};

} // namespace tandrel

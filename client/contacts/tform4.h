#pragma once
// The address book "名片夹": the contact groups (table "tel") beside the contacts of the chosen
// group, edited in place; search, choice and counts; the chosen numbers go to the SMS or MMS list;
// import through the number import window and export of the listing. The statements live in
// addressbook.h; the tree and its edits are the shared category page's; this class wires the
// controls to them. Its controls are its own: callers use the methods below, tests find controls
// by their names.
#include "client/widgets/categorypage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMimeData;

namespace tandrel {

class ContactGrid;
class ContactGridModel;
class HandOver;
namespace addressbook {
struct Contact;
enum class SaveResult;
} // namespace addressbook

class TForm4 : public CategoryPage {
    Q_OBJECT
public:
    TForm4(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm4() override;

    ContactGridModel* contacts() const { return m_contacts; }

    // "查找": by name (the first choice) or by number.
    void search();
    void deleteContacts();
    void sendTo(bool mms);
    // Rows of an import (packed) go into the current group.
    void addImported(const QStringList& rows);

protected:
    void showTop() override;
    void showGroup() override;
    GroupRecords groupRecords(const QString& uid, qint64 group) const override;
    void dropRecords(qint32 group, const QMimeData* mime) override;

private:
    void listing(const RecordQuery& query);
    void openImport();
    void saveRow(int row);
    // A row's save has ended (row -1: the row is no longer listed).
    void savedRow(int row, const addressbook::Contact& contact, addressbook::SaveResult result, const QString& error);

    HandOver& m_handover;
    ContactGridModel* m_contacts = nullptr;
    ContactGrid* wwDBGrid1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* keystr = nullptr;
    QCheckBox* CheckBox1 = nullptr;
};

} // namespace tandrel

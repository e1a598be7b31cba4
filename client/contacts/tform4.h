#pragma once
// The address book "名片夹": the contact groups (table "tel") beside the contacts of the chosen
// group, edited in place; search, choice and counts; the chosen numbers go to the SMS or MMS list;
// import through the number import window and export of the listing. The statements live in
// addressbook.h; this class wires the controls to them.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace tandrel {

class AppContext;
class CategoryTreeView;
class ContactGrid;
class ContactGridModel;
class HandOver;
class TTreeUtils;
struct RecordQuery;
class TreeModel;
namespace addressbook {
struct Contact;
enum class SaveResult;
} // namespace addressbook

class TForm4 : public QWidget {
    Q_OBJECT
public:
    TForm4(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm4() override;

    CategoryTreeView* TreeView1 = nullptr;
    ContactGrid* wwDBGrid1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* keystr = nullptr;
    QPushButton* btsch = nullptr;
    QLineEdit* allmobno = nullptr;
    QLineEdit* selmobno = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btsend = nullptr;
    QPushButton* LbSpeedButton1 = nullptr;
    QPushButton* btadd = nullptr;
    QPushButton* btde = nullptr;
    QPushButton* btpv = nullptr;
    QPushButton* btnt = nullptr;
    QPushButton* btexin = nullptr;
    QPushButton* btexou = nullptr;

    ContactGridModel* contacts() const { return m_contacts; }
    TTreeUtils* tree() const { return m_tree; }
    // The ID of the chosen group, 0 until one is chosen.
    qint64 currentGroup() const { return m_group; }
    bool busy() const;

    void search();
    void saveRow(int row);
    // A row's save has ended (row -1: the row is no longer listed).
    void savedRow(int row, const addressbook::Contact& contact, addressbook::SaveResult result, const QString& error);
    void deleteContacts();
    void sendTo(bool mms);
    void deleteGroup();
    // A drop on a group: chosen contacts (their ids) or a group of the tree itself.
    void dropOnGroup(const QModelIndex& target, const QMimeData* mime, bool fromTree);
    // Rows of an import (packed) go into the current group.
    void addImported(const QStringList& rows);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString uid() const;
    void listing(const RecordQuery& query);
    void showGroup();
    void openImport();

    AppContext& m_context;
    HandOver& m_handover;
    TreeModel* m_treeModel = nullptr;
    TTreeUtils* m_tree = nullptr;
    ContactGridModel* m_contacts = nullptr;
    qint64 m_group = 0;
};

} // namespace tandrel

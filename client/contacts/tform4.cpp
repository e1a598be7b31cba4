/*
 * The address book page: a CategoryPage over the "tel" group tree, with a ContactGridModel listing
 * contacts beside it. The constructor builds the search, grid, count and button rows through
 * RecordRows and wires them. Every listing goes through listing(), which reloads the model with an
 * addressbook query. Edited rows are checked, then written through the model's writer, whose
 * result comes back in a second callback. Deletes and drag moves use writeThenLoad with the
 * current query. Chosen numbers go to the hand-over for SMS or MMS, and imported rows come back
 * from it into addImported.
 */
#include "client/contacts/tform4.h"

#include "client/contacts/addressbook.h"
#include "client/contacts/contactgrid.h"
#include "client/contacts/contactgridmodel.h"
#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/core/storewriter.h"
#include "client/widgets/categorytreeview.h"
#include "client/widgets/named.h"
#include "client/widgets/recordrows.h"
#include "common/logging.h"
#include "common/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace tandrel {

namespace {

QString dragQuestion()
{
    return QStringLiteral("您确认要移动到目录吗？");
}

} // namespace

// The page gets the group table "tel", the drag question and the contact grid's MIME type. Drops
// carrying that type reach dropRecords.
TForm4::TForm4(AppContext& context, HandOver& handover, QWidget* parent)
    : CategoryPage(context,
        { QStringLiteral("tel"), QStringLiteral("右键操作"), dragQuestion(), { ContactGridModel::mimeType() },
            &lcContacts },
        parent)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("名片夹"));

    // The model must exist before setRecords and before RecordRows, which are both given it.
    m_contacts = new ContactGridModel(context, this);
    setRecords(m_contacts);
    QAction* N6 = treeView()->addMenuItem(QStringLiteral("N6"), QStringLiteral("导入数据"));

    QVBoxLayout* right = recordSide();
    RecordRows rows(this, m_contacts);
    auto* searchRow = new QHBoxLayout;
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems({ QStringLiteral("按姓名"), QStringLiteral("按号码") });
    searchRow->addWidget(ComboBox1);
    // Both the search button and the key field run search(); only the key field is kept.
    keystr = rows.addSearch(searchRow, "keystr", 20, QStringLiteral("查找内容"), "btsch", [this] { search(); }).key;
    right->addLayout(searchRow);

    wwDBGrid1 = new ContactGrid(this);
    wwDBGrid1->setContactModel(m_contacts);
    rows.addGrid(right, wwDBGrid1, "wwDBGrid1", QStringLiteral("通讯录"));

    // The row moves stand beside the counts, so that the buttons fit the window at 800x600.
    QHBoxLayout* countRow = rows.addCounts(
        right, RecordRows::Counters::Fields, QStringLiteral("条   选中"), QStringLiteral("条记录"), false);
    rows.addMoves(countRow);
    // Each listing and each bulk action below unchecks this choose-all box.
    CheckBox1 = rows.chooseAll();

    auto* buttons = new QHBoxLayout;
    auto* btsend = named(new QPushButton(QStringLiteral("发短信"), this), "btsend");
    auto* LbSpeedButton1 = named(new QPushButton(QStringLiteral("发彩信"), this), "LbSpeedButton1");
    auto* btadd = named(new QPushButton(QStringLiteral("新增(&A)"), this), "btadd");
    auto* btde = named(new QPushButton(QStringLiteral("删除(&D)"), this), "btde");
    auto* btexin = named(new QPushButton(QStringLiteral("Excel 导入"), this), "btexin");
    auto* btexou = named(new QPushButton(QStringLiteral("Excel导出"), this), "btexou");
    for (QPushButton* b : { btsend, LbSpeedButton1, btadd, btde, btexin, btexou })
        buttons->addWidget(b);
    right->addLayout(buttons);

    connect(N6, &QAction::triggered, this, &TForm4::openImport);
    connect(btexin, &QPushButton::clicked, this, &TForm4::openImport);
    connect(wwDBGrid1, &ContactGrid::saveRequested, this, &TForm4::saveRow);
    // A new contact starts as the model's pending row and opens for editing at once. It is written
    // only when the grid asks to save it.
    connect(btadd, &QPushButton::clicked, this, [this] {
        m_contacts->appendPendingRow();
        wwDBGrid1->editPendingRow();
    });
    connect(btde, &QPushButton::clicked, this, &TForm4::deleteContacts);
    connect(btsend, &QPushButton::clicked, this, [this] { sendTo(false); });
    connect(LbSpeedButton1, &QPushButton::clicked, this, [this] { sendTo(true); });
    connect(btexou, &QPushButton::clicked, this, [this] { m_contacts->exportListing(addressbook::exportLayout()); });

    // Numbers that the import window sends for the address book arrive in addImported.
    handover.acceptNumbers(NumberTarget::AddressBook, this, [this](const QStringList& rows) { addImported(rows); });
}

TForm4::~TForm4() = default;

void TForm4::listing(const RecordQuery& query)
{
    m_contacts->load(query);
}

void TForm4::showTop()
{
    CheckBox1->setChecked(false);
    listing(addressbook::listQuery(uid(), 0));
}

void TForm4::showGroup()
{
    CheckBox1->setChecked(false);
    listing(addressbook::listQuery(uid(), currentGroup()));
}

CategoryPage::GroupRecords TForm4::groupRecords(const QString& user, qint64 group) const
{
    // Deleting a group deletes the user's contacts filed in it, and the listing then falls back to
    // the whole book (group 0).
    return { [user, group](QSqlDatabase& db) { return addressbook::removeGroupContacts(db, user, group); },
        addressbook::listQuery(user, 0) };
}

void TForm4::search()
{
    CheckBox1->setChecked(false);
    // Index 0 searches by name and any other index by number; the keyword is trimmed first.
    listing(addressbook::searchQuery(uid(), ComboBox1->currentIndex() == 0, trimmed(keystr->text())));
}

void TForm4::saveRow(int row)
{
    // Rows out of range and rows with no edits are ignored, so a save request on an untouched row
    // writes nothing.
    if (row < 0 || row >= m_contacts->rowCount() || !m_contacts->hasEdits(row))
        return;
    const addressbook::Contact contact = m_contacts->contact(row);
    const bool isNew = row == m_contacts->pendingRow();
    const addressbook::SaveResult checked = addressbook::check(contact);
    // A contact that fails the check is never written; savedRow shows the message and cancels the
    // edits.
    if (checked != addressbook::SaveResult::Saved) {
        savedRow(row, contact, checked, QString());
        return;
    }
    // The row keeps its edits until the write has ended; a new row's listing is read again after it.
    const QString user = uid();
    const qint64 group = currentGroup();
    struct Outcome {
        addressbook::SaveResult result = addressbook::SaveResult::Failed;
        addressbook::Contact contact;
        QString error;
    };
    // The write lambda uses only copied values (user, group, contact), never the page or the
    // model.
    m_contacts->writer().write<Outcome>(
        [user, group, contact](QSqlDatabase& db) {
            Outcome out;
            out.contact = contact;
            out.result = addressbook::save(db, user, group, out.contact, &out.error);
            return out;
        },
        [this, row, isNew, id = contact.id](const Outcome& out) {
            // The list may have been read again meanwhile: the row is only touched while it still
            // holds the contact that was saved.
            const bool sameRow = isNew ? row == m_contacts->pendingRow()
                                       : row < m_contacts->count() && m_contacts->contact(row).id == id;
            // Each outcome is handled this way. A saved new row reloads the whole listing. A row
            // that still holds the contact gets savedRow. A failure whose row has gone gets its
            // message with row -1. A saved existing row that has gone is left as it is.
            if (isNew && out.result == addressbook::SaveResult::Saved)
                listing(m_contacts->query());
            else if (sameRow)
                savedRow(row, out.contact, out.result, out.error);
            else if (out.result != addressbook::SaveResult::Saved)
                savedRow(-1, out.contact, out.result, out.error);
        });
}

void TForm4::savedRow(
    int row, const addressbook::Contact& contact, addressbook::SaveResult result, const QString& error)
{
    switch (result) {
    case addressbook::SaveResult::Saved:
        m_contacts->rowSaved(row, contact);
        return;
    case addressbook::SaveResult::BadNumber:
        context().dialogs().message(addressbook::badNumberMessage(), QString(), Dialogs::Icon::None);
        break;
    case addressbook::SaveResult::Failed:
        if (!error.isEmpty())
            qCWarning(lcContacts) << "contact not saved:" << error;
        context().dialogs().message(addressbook::failedMessage(), QString(), Dialogs::Icon::None);
        break;
    }
    // After a failure the row's edits are discarded. With row -1 there is nothing listed to
    // cancel, and only the message is shown.
    if (row >= 0)
        m_contacts->cancelRow(row);
}

void TForm4::deleteContacts()
{
    // The ids of the chosen rows; none chosen gives a warning and no write.
    const QList<qint64> ids = m_contacts->chosenIds();
    if (ids.isEmpty()) {
        context().dialogs().message(
            QStringLiteral("记录为空.请选择记录！"), QStringLiteral("提示"), Dialogs::Icon::Warning);
        return;
    }
    // The choice is released and the box cleared before the write. The same query is read again
    // afterwards.
    m_contacts->releaseAll();
    CheckBox1->setChecked(false);
    m_contacts->writeThenLoad([ids](QSqlDatabase& db) { return addressbook::remove(db, ids); }, m_contacts->query(),
        [this](bool ok) {
            if (!ok) {
                qCWarning(lcContacts) << "deleting contacts stopped at a failure";
                StoreWriter::tellFailure(context().dialogs());
            }
        });
}

void TForm4::sendTo(bool mms)
{
    const QStringList numbers = m_contacts->chosenNumbers();
    if (numbers.isEmpty()) {
        context().dialogs().message(QStringLiteral("请选择记录！"), QStringLiteral("提示"), Dialogs::Icon::Warning);
        return;
    }
    // Only the chosen numbers are appended to the SMS or MMS list; the page itself stays as it is.
    m_handover.appendNumbers(mms ? NumberTarget::Mms : NumberTarget::Sms, numbers);
}

void TForm4::dropRecords(qint32 targetId, const QMimeData* mime)
{
    QList<qint64> ids;
    // The drag data is a comma-separated list of ids, and empty pieces are skipped: "12,,7" gives
    // {12, 7}.
    for (const QByteArray& id : mime->data(ContactGridModel::mimeType()).split(','))
        if (!id.isEmpty())
            ids << id.toLongLong();
    if (ids.isEmpty())
        return;
    // Nothing moves unless the user answers Yes.
    if (!context().dialogs().confirm(dragQuestion(), QStringLiteral("提示"), Dialogs::Buttons::YesNo))
        return;
    m_contacts->releaseAll();
    CheckBox1->setChecked(false);
    // The contacts move to the group the drop landed on, then the current query is read again.
    m_contacts->writeThenLoad([ids, targetId](QSqlDatabase& db) { return addressbook::move(db, ids, targetId); },
        m_contacts->query(),
        [this](bool ok) {
            if (!ok) {
                qCWarning(lcContacts) << "moving contacts stopped at a failure";
                StoreWriter::tellFailure(context().dialogs());
            }
        });
}

void TForm4::openImport()
{
    // The target is set before the window is shown, so the import window's rows come back to the
    // address book.
    m_handover.setImportTarget(ImportTarget::AddressBook);
    m_handover.showFeature(Feature::Import);
}

void TForm4::addImported(const QStringList& rows)
{
    if (rows.isEmpty())
        return;
    const QString user = uid();
    const qint64 group = currentGroup();
    using Added = std::pair<int, QString>; // rows added, and why not all
    // The total is taken before the write. If 10 rows arrive and 8 are added, the message reports
    // 8 of 10 with the error text.
    const int total = int(rows.size());
    m_contacts->writer().write<Added>(
        [user, group, rows](QSqlDatabase& db) {
            QString error;
            const int added = addressbook::addImported(db, user, group, rows, &error);
            if (!error.isEmpty())
                qCWarning(lcContacts) << "import into the address book:" << error;
            return Added { added, error };
        },
        [this, total](const Added& added) {
            // The import window has said its part; what the database did not take is said here.
            if (added.first < total)
                context().dialogs().message(addressbook::importFailedMessage(added.first, total, added.second),
                    QStringLiteral("提示信息"), Dialogs::Icon::Information);
            // The listing is read again whether every row was added or not.
            listing(m_contacts->query());
        });
}

} // namespace tandrel

#include "client/contacts/tform4.h"

#include "client/contacts/addressbook.h"
#include "client/contacts/contactgrid.h"
#include "client/contacts/contactgridmodel.h"
#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/core/storewriter.h"
#include "client/store/treeutils.h"
#include "client/widgets/categorytreeview.h"
#include "client/widgets/named.h"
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

TForm4::TForm4(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("名片夹"));

    m_treeModel = new TreeModel;
    m_tree = new TTreeUtils(
        *m_treeModel, QStringLiteral("我的目录"), TreeTable { QStringLiteral("tel") }, context.database(),
        context.jobs(), [this] { return uid(); }, this);
    m_treeModel->setParent(m_tree); // goes after the utilities that point at it
    // A group the store would not take is told once the edit has ended (a rename ends in the view).
    connect(
        m_tree, &TTreeUtils::writeFailed, this, [this] { StoreWriter::tellFailure(m_context.dialogs()); },
        Qt::QueuedConnection);
    m_contacts = new ContactGridModel(context, this);

    auto* h = new QHBoxLayout(this);
    auto* groups = new QGroupBox(QStringLiteral("组别(右击操作)"), this);
    auto* gv = new QVBoxLayout(groups);
    TreeView1 = named(new CategoryTreeView(groups), "TreeView1");
    TreeView1->setToolTip(QStringLiteral("右键操作"));
    TreeView1->setTreeUtils(m_tree);
    TreeView1->setForeignDropFormats({ ContactGridModel::mimeType() });
    QAction* N6 = TreeView1->addMenuItem(QStringLiteral("N6"), QStringLiteral("导入数据"));
    gv->addWidget(TreeView1);
    groups->setMinimumWidth(160);
    h->addWidget(groups, 1);

    auto* right = new QVBoxLayout;
    auto* searchRow = new QHBoxLayout;
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems({ QStringLiteral("按姓名"), QStringLiteral("按号码") });
    keystr = named(new QLineEdit(this), "keystr", QStringLiteral("查找内容"));
    keystr->setMaxLength(20);
    btsch = named(new QPushButton(QStringLiteral("查找"), this), "btsch");
    searchRow->addWidget(ComboBox1);
    searchRow->addWidget(keystr, 1);
    searchRow->addWidget(btsch);
    right->addLayout(searchRow);

    wwDBGrid1 = named(new ContactGrid(this), "wwDBGrid1", QStringLiteral("通讯录"));
    wwDBGrid1->setContactModel(m_contacts);
    right->addWidget(wwDBGrid1, 1);

    auto* countRow = new QHBoxLayout;
    allmobno = named(new QLineEdit(QStringLiteral("0"), this), "allmobno");
    selmobno = named(new QLineEdit(QStringLiteral("0"), this), "selmobno");
    for (QLineEdit* e : { allmobno, selmobno }) {
        counter(e);
        e->setMaximumWidth(70);
    }
    CheckBox1 = named(new QCheckBox(QStringLiteral("全选"), this), "CheckBox1");
    countRow->addWidget(CheckBox1);
    countRow->addWidget(new QLabel(QStringLiteral("共"), this));
    countRow->addWidget(allmobno);
    countRow->addWidget(new QLabel(QStringLiteral("条   选中"), this));
    countRow->addWidget(selmobno);
    countRow->addWidget(new QLabel(QStringLiteral("条记录"), this));
    countRow->addStretch(1);
    // The row moves stand beside the counts, so that the buttons fit the window at 800x600.
    btpv = named(new QPushButton(QStringLiteral("上一条"), this), "btpv");
    btnt = named(new QPushButton(QStringLiteral("下一条"), this), "btnt");
    countRow->addWidget(btpv);
    countRow->addWidget(btnt);
    right->addLayout(countRow);

    auto* buttons = new QHBoxLayout;
    btsend = named(new QPushButton(QStringLiteral("发短信"), this), "btsend");
    LbSpeedButton1 = named(new QPushButton(QStringLiteral("发彩信"), this), "LbSpeedButton1");
    btadd = named(new QPushButton(QStringLiteral("&A新增"), this), "btadd");
    btde = named(new QPushButton(QStringLiteral("&D删除"), this), "btde");
    btexin = named(new QPushButton(QStringLiteral("Excel 导入"), this), "btexin");
    btexou = named(new QPushButton(QStringLiteral("Excel导出"), this), "btexou");
    for (QPushButton* b : { btsend, LbSpeedButton1, btadd, btde, btexin, btexou })
        buttons->addWidget(b);
    right->addLayout(buttons);
    h->addLayout(right, 3);

    connect(m_tree->selection(), &QItemSelectionModel::selectionChanged, this, &TForm4::showGroup);
    connect(TreeView1, &CategoryTreeView::deleteRequested, this, &TForm4::deleteGroup);
    connect(TreeView1, &CategoryTreeView::dropped, this, &TForm4::dropOnGroup);
    connect(N6, &QAction::triggered, this, &TForm4::openImport);
    connect(btexin, &QPushButton::clicked, this, &TForm4::openImport);
    connect(btsch, &QPushButton::clicked, this, &TForm4::search);
    connect(keystr, &QLineEdit::returnPressed, this, &TForm4::search);
    connect(m_contacts, &RecordGridModel::countsChanged, this, [this](int listed, int chosen) {
        allmobno->setText(QString::number(listed));
        selmobno->setText(QString::number(chosen));
    });
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_contacts->chooseAll();
        else
            m_contacts->releaseAll();
    });
    connect(wwDBGrid1, &ContactGrid::saveRequested, this, &TForm4::saveRow);
    connect(btadd, &QPushButton::clicked, this, [this] {
        m_contacts->appendPendingRow();
        wwDBGrid1->editPendingRow();
    });
    connect(btde, &QPushButton::clicked, this, &TForm4::deleteContacts);
    connect(btsend, &QPushButton::clicked, this, [this] { sendTo(false); });
    connect(LbSpeedButton1, &QPushButton::clicked, this, [this] { sendTo(true); });
    connect(btpv, &QPushButton::clicked, this, [this] { m_contacts->previous(); });
    connect(btnt, &QPushButton::clicked, this, [this] { m_contacts->next(); });
    connect(btexou, &QPushButton::clicked, this, [this] { m_contacts->exportListing(addressbook::exportLayout()); });

    handover.acceptNumbers(NumberTarget::AddressBook, this, [this](const QStringList& rows) { addImported(rows); });
}

TForm4::~TForm4() = default;

void TForm4::listing(const RecordQuery& query)
{
    m_contacts->load(query);
}

QString TForm4::uid() const
{
    return m_context.account().uid();
}

bool TForm4::busy() const
{
    return m_contacts->loading() || m_tree->filling();
}

void TForm4::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_tree->Reload();
    CheckBox1->setChecked(false);
    listing(addressbook::listQuery(uid(), 0));
}

void TForm4::showGroup()
{
    const qint32 id = m_tree->SelectedID();
    if (id < 0)
        return;
    m_group = id;
    CheckBox1->setChecked(false);
    listing(addressbook::listQuery(uid(), m_group));
}

void TForm4::search()
{
    CheckBox1->setChecked(false);
    listing(addressbook::searchQuery(uid(), ComboBox1->currentIndex() == 0, trimmed(keystr->text())));
}

void TForm4::saveRow(int row)
{
    if (row < 0 || row >= m_contacts->rowCount() || !m_contacts->hasEdits(row))
        return;
    const addressbook::Contact contact = m_contacts->contact(row);
    const bool isNew = row == m_contacts->pendingRow();
    const addressbook::SaveResult checked = addressbook::check(contact);
    if (checked != addressbook::SaveResult::Saved) {
        savedRow(row, contact, checked, QString());
        return;
    }
    // The row keeps its edits until the write has ended; a new row's listing is read again after it.
    const QString user = uid();
    const qint64 group = m_group;
    struct Outcome {
        addressbook::SaveResult result = addressbook::SaveResult::Failed;
        addressbook::Contact contact;
        QString error;
    };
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
        m_context.dialogs().message(addressbook::badNumberMessage(), QString(), Dialogs::Icon::None);
        break;
    case addressbook::SaveResult::Failed:
        if (!error.isEmpty())
            qCWarning(lcContacts) << "contact not saved:" << error;
        m_context.dialogs().message(addressbook::failedMessage(), QString(), Dialogs::Icon::None);
        break;
    }
    if (row >= 0)
        m_contacts->cancelRow(row);
}

void TForm4::deleteContacts()
{
    const QList<qint64> ids = m_contacts->chosenIds();
    if (ids.isEmpty()) {
        m_context.dialogs().message(
            QStringLiteral("记录为空.请选择记录！"), QStringLiteral("提示"), Dialogs::Icon::Warning);
        return;
    }
    m_contacts->releaseAll();
    CheckBox1->setChecked(false);
    m_contacts->writeThenLoad([ids](QSqlDatabase& db) { return addressbook::remove(db, ids); }, m_contacts->query(),
        [this](bool ok) {
            if (!ok) {
                qCWarning(lcContacts) << "deleting contacts stopped at a failure";
                StoreWriter::tellFailure(m_context.dialogs());
            }
        });
}

void TForm4::sendTo(bool mms)
{
    const QStringList numbers = m_contacts->chosenNumbers();
    if (numbers.isEmpty()) {
        m_context.dialogs().message(QStringLiteral("请选择记录！"), QStringLiteral("提示"), Dialogs::Icon::Warning);
        return;
    }
    m_handover.appendNumbers(mms ? NumberTarget::Mms : NumberTarget::Sms, numbers);
}

void TForm4::deleteGroup()
{
    const QModelIndex node = m_tree->selectedNode();
    const QString question = QStringLiteral("请注意！！将删除分类下全部内容。将不可恢复。您确认要删除\"")
        + m_tree->SelectedCaption() + QStringLiteral("\"吗?");
    if (!m_context.dialogs().confirm(question, QStringLiteral("提示"), Dialogs::Buttons::YesNo))
        return;
    const QString user = uid();
    const qint64 group = m_group;
    const QPersistentModelIndex kept(node);
    // The group itself goes once its own contacts are gone; a failure keeps both.
    m_contacts->writeThenLoad(
        [user, group](QSqlDatabase& db) { return addressbook::removeGroupContacts(db, user, group); },
        addressbook::listQuery(user, 0),
        [this, kept](bool ok) {
            if (!ok) {
                qCWarning(lcContacts) << "deleting a group's contacts failed";
                StoreWriter::tellFailure(m_context.dialogs());
                return;
            }
            if (kept.isValid() && !m_tree->DeleteNode(kept))
                qCInfo(lcContacts) << "group not deleted:" << m_tree->resultMessage();
        });
}

void TForm4::dropOnGroup(const QModelIndex& target, const QMimeData* mime, bool fromTree)
{
    if (!target.isValid() || !mime)
        return;
    const qint32 targetId = m_tree->tree().nodeData(target).ID;
    QList<qint64> ids;
    if (!fromTree) {
        for (const QByteArray& id : mime->data(ContactGridModel::mimeType()).split(','))
            if (!id.isEmpty())
                ids << id.toLongLong();
        if (ids.isEmpty())
            return;
    }
    if (!m_context.dialogs().confirm(dragQuestion(), QStringLiteral("提示"), Dialogs::Buttons::YesNo))
        return;
    if (fromTree) {
        if (m_tree->MoveNode(targetId, m_tree->selectedNode()))
            m_tree->Reload();
        return;
    }
    m_contacts->releaseAll();
    CheckBox1->setChecked(false);
    m_contacts->writeThenLoad([ids, targetId](QSqlDatabase& db) { return addressbook::move(db, ids, targetId); },
        m_contacts->query(),
        [this](bool ok) {
            if (!ok) {
                qCWarning(lcContacts) << "moving contacts stopped at a failure";
                StoreWriter::tellFailure(m_context.dialogs());
            }
        });
}

void TForm4::openImport()
{
    m_handover.setImportTarget(ImportTarget::AddressBook);
    m_handover.showFeature(Feature::Import);
}

void TForm4::addImported(const QStringList& rows)
{
    if (rows.isEmpty())
        return;
    const QString user = uid();
    const qint64 group = m_group;
    using Added = std::pair<int, QString>; // rows added, and why not all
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
                m_context.dialogs().message(addressbook::importFailedMessage(added.first, total, added.second),
                    QStringLiteral("提示信息"), Dialogs::Icon::Information);
            listing(m_contacts->query());
        });
}

} // namespace tandrel

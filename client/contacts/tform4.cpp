#include "client/contacts/tform4.h"

#include "client/contacts/addressbook.h"
#include "client/contacts/contactgrid.h"
#include "client/contacts/contactgridmodel.h"
#include "client/core/appcontext.h"
#include "client/core/handover.h"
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

    connect(m_contacts, &RecordGridModel::loaded, this, [this] { m_listing = false; });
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

// Every listing goes through here, so that busy() holds until its rows are in.
void TForm4::listing(const RecordQuery& query)
{
    m_listing = true;
    m_contacts->load(query);
}

QString TForm4::uid() const
{
    return m_context.account().uid();
}

bool TForm4::busy() const
{
    return m_listing || m_tree->filling() || m_importing > 0;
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
    addressbook::Contact contact = m_contacts->contact(row);
    const bool isNew = row == m_contacts->pendingRow();
    QString error;
    switch (addressbook::save(m_context.database().connection(), uid(), m_group, contact, &error)) {
    case addressbook::SaveResult::Saved:
        if (isNew)
            listing(m_contacts->query());
        else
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
    if (!addressbook::remove(m_context.database().connection(), ids))
        qCWarning(lcContacts) << "deleting contacts stopped at a failure";
    m_contacts->releaseAll();
    CheckBox1->setChecked(false);
    listing(m_contacts->query());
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
    if (!addressbook::removeGroupContacts(m_context.database().connection(), uid(), m_group)) {
        qCWarning(lcContacts) << "deleting a group's contacts failed";
        return;
    }
    listing(addressbook::listQuery(uid(), 0));
    if (node.isValid() && !m_tree->DeleteNode(node))
        qCInfo(lcContacts) << "group not deleted:" << m_tree->resultMessage();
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
    if (!addressbook::move(m_context.database().connection(), ids, targetId)) {
        qCWarning(lcContacts) << "moving contacts stopped at a failure";
        return;
    }
    m_contacts->releaseAll();
    CheckBox1->setChecked(false);
    listing(m_contacts->query());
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
    Database* database = &m_context.database();
    ++m_importing;
    using Added = std::pair<int, QString>; // rows added, and why not all
    const int total = int(rows.size());
    m_context.jobs().run<Added>(
        this,
        [database, user, group, rows](Job&) {
            QString error;
            const int added = addressbook::addImported(database->connection(), user, group, rows, &error);
            if (!error.isEmpty())
                qCWarning(lcContacts) << "import into the address book:" << error;
            database->closeThreadConnection();
            return Added { added, error };
        },
        [this, total](const Added& added) {
            --m_importing;
            // The import window has said its part; what the database did not take is said here.
            if (added.first < total)
                m_context.dialogs().message(addressbook::importFailedMessage(added.first, total, added.second),
                    QStringLiteral("提示信息"), Dialogs::Icon::Information);
            listing(m_contacts->query());
        });
}

} // namespace tandrel

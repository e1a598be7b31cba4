#include "client/contacts/tform5.h"

#include "client/contacts/phrases.h"
#include "client/contacts/tform10.h"
#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/core/storewriter.h"
#include "client/store/treeutils.h"
#include "client/widgets/categorytreeview.h"
#include "client/widgets/named.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "common/logging.h"
#include "common/text.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tandrel {

TForm5::TForm5(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("短语管理"));

    m_treeModel = new TreeModel;
    m_tree = new TTreeUtils(
        *m_treeModel, QStringLiteral("我的目录"), TreeTable { QStringLiteral("mb") }, context.database(),
        context.jobs(), [this] { return uid(); }, this);
    m_treeModel->setParent(m_tree); // goes after the utilities that point at it
    // A group the store would not take is told once the edit has ended (a rename ends in the view).
    connect(
        m_tree, &TTreeUtils::writeFailed, this, [this] { StoreWriter::tellFailure(m_context.dialogs()); },
        Qt::QueuedConnection);
    m_phrases = new RecordGridModel(context, phrases::columns(), this);

    auto* h = new QHBoxLayout(this);
    auto* groups = new QGroupBox(QStringLiteral("组别(右击操作)"), this);
    auto* gv = new QVBoxLayout(groups);
    TreeView1 = named(new CategoryTreeView(groups), "TreeView1");
    TreeView1->setToolTip(QStringLiteral("右击操作分类"));
    TreeView1->setTreeUtils(m_tree);
    gv->addWidget(TreeView1);
    groups->setMinimumWidth(160);
    h->addWidget(groups, 1);

    auto* right = new QVBoxLayout;
    auto* searchRow = new QHBoxLayout;
    keystr = named(new QLineEdit(this), "keystr", QStringLiteral("查找短语"));
    keystr->setMaxLength(20);
    btschsfw34234 = named(new QPushButton(QStringLiteral("查找"), this), "btschsfw34234");
    searchRow->addWidget(keystr, 1);
    searchRow->addWidget(btschsfw34234);
    right->addLayout(searchRow);
    DBGrid1 = named(new RecordGrid(this), "DBGrid1", QStringLiteral("短语库"));
    DBGrid1->setGridModel(m_phrases);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(DBGrid1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btsend = named(new QPushButton(QStringLiteral("&T选择"), this), "btsend");
    btadd = named(new QPushButton(QStringLiteral("&A新增"), this), "btadd");
    btde = named(new QPushButton(QStringLiteral("&D删除"), this), "btde");
    for (QPushButton* b : { btsend, btadd, btde })
        buttons->addWidget(b);
    right->addLayout(buttons);
    h->addLayout(right, 3);

    phraseMenu = new QMenu(this);
    const struct {
        const char* name;
        const char* caption;
        std::function<void()> run;
    } items[] = {
        { "N6", "至：短信", [this] { sendTo(TextTarget::Sms); } },
        { "N10", "至：彩信", [this] { sendTo(TextTarget::Mms); } },
        { "N9", "至：语音", [this] { sendTo(TextTarget::Voice); } },
        { "N8", "添加", [this] { addPhrase(); } },
        { "N7", "删除", [this] { deletePhrase(); } },
    };
    for (const auto& item : items) {
        QAction* a = phraseMenu->addAction(QString::fromUtf8(item.caption));
        a->setObjectName(QLatin1String(item.name));
        connect(a, &QAction::triggered, this, item.run);
    }

    m_add = new TForm10(context, handover, this);
    m_add->hide();
    m_add->setSaver([this](const QString& text, std::function<void(TForm10::Saved)> answer) {
        switch (phrases::check(text)) {
        case phrases::AddResult::Empty:
            answer(TForm10::Saved::Empty);
            return;
        case phrases::AddResult::TooLong:
            answer(TForm10::Saved::Refused);
            return;
        default:
            break;
        }
        const QString user = uid();
        const qint64 group = m_group;
        m_phrases->writeThenLoad(
            [user, group, text](
                QSqlDatabase& db) { return phrases::add(db, user, group, text) == phrases::AddResult::Added; },
            m_phrases->query(), [answer](bool ok) { answer(ok ? TForm10::Saved::Yes : TForm10::Saved::Failed); });
    });

    connect(m_tree->selection(), &QItemSelectionModel::selectionChanged, this, &TForm5::showGroup);
    connect(TreeView1, &CategoryTreeView::deleteRequested, this, &TForm5::deleteGroup);
    connect(TreeView1, &CategoryTreeView::dropped, this, &TForm5::dropOnGroup);
    connect(btschsfw34234, &QPushButton::clicked, this, &TForm5::search);
    connect(keystr, &QLineEdit::returnPressed, this, &TForm5::search);
    connect(btsend, &QPushButton::clicked, this, [this] { sendTo(TextTarget::Sms); });
    connect(btadd, &QPushButton::clicked, this, &TForm5::addPhrase);
    connect(btde, &QPushButton::clicked, this, &TForm5::deletePhrase);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        m_phrases->setCurrentRow(at.row());
        sendTo(TextTarget::Sms);
    });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = DBGrid1->indexAt(pos);
        if (at.isValid())
            m_phrases->setCurrentRow(at.row());
        phraseMenu->popup(DBGrid1->viewport()->mapToGlobal(pos));
    });
}

TForm5::~TForm5() = default;

void TForm5::listing(const RecordQuery& query)
{
    m_phrases->load(query);
}

QString TForm5::uid() const
{
    return m_context.account().uid();
}

bool TForm5::busy() const
{
    return m_phrases->loading() || m_tree->filling();
}

void TForm5::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_tree->Reload();
    listing(phrases::topQuery(uid()));
}

void TForm5::showGroup()
{
    const qint32 id = m_tree->SelectedID();
    if (id < 0)
        return;
    m_group = id;
    listing(phrases::groupQuery(uid(), m_group));
}

void TForm5::search()
{
    listing(phrases::searchQuery(uid(), trimmed(keystr->text())));
}

void TForm5::sendTo(TextTarget target)
{
    if (m_phrases->currentRow() < 0)
        return;
    m_handover.replaceText(target, m_phrases->currentValue(QStringLiteral("msg")));
}

void TForm5::addPhrase()
{
    m_add->start();
}

void TForm5::deletePhrase()
{
    if (m_phrases->currentRow() < 0)
        return;
    const qint64 id = m_phrases->currentValue(QStringLiteral("id")).toLongLong();
    m_phrases->writeThenLoad([id](QSqlDatabase& db) { return phrases::remove(db, id); }, m_phrases->query(),
        [this](bool ok) {
            if (!ok) {
                qCWarning(lcContacts) << "phrase not deleted";
                StoreWriter::tellFailure(m_context.dialogs());
            }
        });
}

void TForm5::deleteGroup()
{
    const QModelIndex node = m_tree->selectedNode();
    const QString question = QStringLiteral("请注意！！将删除分类下全部内容。将不可恢复。您确认要删除\"")
        + m_tree->SelectedCaption() + QStringLiteral("\"吗?");
    if (!m_context.dialogs().confirm(question, QStringLiteral("提示"), Dialogs::Buttons::YesNo))
        return;
    const QString user = uid();
    const qint64 group = m_group;
    const QPersistentModelIndex kept(node);
    // The group itself goes once its own phrases are gone; a failure keeps both.
    m_phrases->writeThenLoad([user, group](QSqlDatabase& db) { return phrases::removeGroupPhrases(db, user, group); },
        phrases::ownQuery(user),
        [this, kept](bool ok) {
            if (!ok) {
                qCWarning(lcContacts) << "deleting a group's phrases failed";
                StoreWriter::tellFailure(m_context.dialogs());
                return;
            }
            if (kept.isValid() && !m_tree->DeleteNode(kept))
                qCInfo(lcContacts) << "group not deleted:" << m_tree->resultMessage();
        });
}

void TForm5::dropOnGroup(const QModelIndex& target, const QMimeData*, bool fromTree)
{
    if (!fromTree || !target.isValid())
        return;
    if (!m_context.dialogs().confirm(
            QStringLiteral("您确认要移动目录吗？"), QStringLiteral("提示"), Dialogs::Buttons::YesNo))
        return;
    if (m_tree->MoveNode(m_tree->tree().nodeData(target).ID, m_tree->selectedNode()))
        m_tree->Reload();
}

} // namespace tandrel

/*
 * The phrase library page: a CategoryPage over the "mb" group tree, with a one-column
 * RecordGridModel of phrases. A phrase goes to the SMS, MMS or voice text through the select
 * button, a double click or the context menu; the double click and a right click on a row first
 * make that row current. New phrases come from a child TForm10, whose saver checks the text,
 * writes into the current group and reloads the current query. Deleting writes and reloads the
 * same way.
 */
#include "client/contacts/tform5.h"

#include "client/contacts/phrases.h"
#include "client/contacts/tform10.h"
#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/core/storewriter.h"
#include "client/widgets/named.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/recordrows.h"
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
    : CategoryPage(context,
        { QStringLiteral("mb"), QStringLiteral("右击操作分类"), QStringLiteral("您确认要移动目录吗？"), {},
            &lcContacts },
        parent)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("短语管理"));

    m_phrases = new RecordGridModel(context, phrases::columns(), this);
    setRecords(m_phrases);

    QVBoxLayout* right = recordSide();
    RecordRows rows(this, m_phrases);
    auto* searchRow = new QHBoxLayout;
    keystr = rows.addSearch(searchRow, "keystr", 20, QStringLiteral("查找短语"), "btschsfw34234", [this] { search(); })
                 .key;
    right->addLayout(searchRow);
    DBGrid1 = rows.addGrid(right, new RecordGrid(this), "DBGrid1", QStringLiteral("短语库"));
    // Single selection keeps one current row, which sendTo and deletePhrase act on.
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* btsend = named(new QPushButton(QStringLiteral("选择(&T)"), this), "btsend");
    auto* btadd = named(new QPushButton(QStringLiteral("新增(&A)"), this), "btadd");
    auto* btde = named(new QPushButton(QStringLiteral("删除(&D)"), this), "btde");
    for (QPushButton* b : { btsend, btadd, btde })
        buttons->addWidget(b);
    right->addLayout(buttons);

    phraseMenu = new QMenu(this);
    // Each entry gives the action's object name, its caption and what it runs.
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

    // Parented to the page but hidden until addPhrase calls start; one instance serves every add.
    m_add = new TForm10(context, handover, this);
    m_add->hide();
    m_add->setSaver([this](const QString& text, std::function<void(TForm10::Saved)> answer) {
        // Empty and overlong texts are answered at once, without a write.
        switch (phrases::check(text)) {
        case phrases::AddResult::Empty:
            answer(TForm10::Saved::Empty);
            return;
        case phrases::AddResult::TooLong:
            answer(TForm10::Saved::Refused);
            return;
        // check returns only Added besides the two cases above.
        default:
            break;
        }
        const QString user = uid();
        const qint64 group = currentGroup();
        // The answer comes after the reload: Yes clears the memo, Failed shows the store failure.
        // The phrase goes into the group that is current when it is saved.
        m_phrases->writeThenLoad(
            [user, group, text](
                QSqlDatabase& db) { return phrases::add(db, user, group, text) == phrases::AddResult::Added; },
            m_phrases->query(), [answer](bool ok) { answer(ok ? TForm10::Saved::Yes : TForm10::Saved::Failed); });
    });

    connect(btsend, &QPushButton::clicked, this, [this] { sendTo(TextTarget::Sms); });
    connect(btadd, &QPushButton::clicked, this, &TForm5::addPhrase);
    connect(btde, &QPushButton::clicked, this, &TForm5::deletePhrase);
    // A double click makes that row current and sends its phrase to SMS.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        m_phrases->setCurrentRow(at.row());
        sendTo(TextTarget::Sms);
    });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = DBGrid1->indexAt(pos);
        // A right click outside any row keeps the previous current row for the menu.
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

void TForm5::showTop()
{
    // At most the 100 newest phrases, own and shared.
    listing(phrases::topQuery(uid()));
}

void TForm5::showGroup()
{
    listing(phrases::groupQuery(uid(), currentGroup()));
}

CategoryPage::GroupRecords TForm5::groupRecords(const QString& user, qint64 group) const
{
    // Deleting a group deletes only the user's own phrases in it. The listing then shows the
    // user's own phrases, without shared ones.
    return { [user, group](QSqlDatabase& db) { return phrases::removeGroupPhrases(db, user, group); },
        phrases::ownQuery(user) };
}

void TForm5::search()
{
    // The keyword is trimmed and searched in every group.
    listing(phrases::searchQuery(uid(), trimmed(keystr->text())));
}

void TForm5::sendTo(TextTarget target)
{
    // With no current row, nothing is sent.
    if (m_phrases->currentRow() < 0)
        return;
    // The target's text is replaced with the phrase's msg value.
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
    // The id is read from the current row before the write, so a later reload does not change
    // which phrase is deleted.
    const qint64 id = m_phrases->currentValue(QStringLiteral("id")).toLongLong();
    m_phrases->writeThenLoad([id](QSqlDatabase& db) { return phrases::remove(db, id); }, m_phrases->query(),
        [this](bool ok) {
            if (!ok) {
                qCWarning(lcContacts) << "phrase not deleted";
                StoreWriter::tellFailure(context().dialogs());
            }
        });
}

} // namespace tandrel

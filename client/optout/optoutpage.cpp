/*
 * Shows the user's opt-out list as a checkable grid with a search field, counts and delete, import
 * and export buttons, and below them fields for adding numbers by hand and editing the opt-out
 * words. Every change to the store goes through the grid model's writeThenLoad: the write runs
 * against the database, the listing for the current search is reloaded, and a callback on the page
 * reports a failure. The write's result reaches that callback through shared pointers that both
 * lambdas capture. The list and the words are read afresh on each showing, and an import runs as a
 * job whose numbers are handed to addNumbers.
 */
#include "client/optout/optoutpage.h"

#include "client/core/appcontext.h"
#include "client/numbers/numberimport.h"
#include "client/numbers/optoutlist.h"
#include "client/optout/optoutedits.h"
#include "client/store/sql.h"
#include "client/widgets/named.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/recordrows.h"
#include "common/logging.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <memory>

namespace tandrel::optout {

namespace {

QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    return named(new QPushButton(caption, parent), name);
}

} // namespace

OptOutPage::OptOutPage(AppContext& context, HandOver&, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("OptOutPage"));
    setWindowTitle(QStringLiteral("退订名单"));

    m_model = new RecordGridModel(context, gridColumns(), this);
    m_model->setCheckColumn(true);

    auto* layout = new QVBoxLayout(this);
    RecordRows rows(this, m_model);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查找号码"), this));
    keystr
        = rows.addSearch(top, "keystr", 20, QStringLiteral("查找号码"), "btsch", [this] { m_model->load(listing()); })
              .key;
    layout->addLayout(top);

    auto* wwDBGrid1 = rows.addGrid(layout, new RecordGrid(this), "wwDBGrid1", QStringLiteral("退订名单"));
    wwDBGrid1->horizontalHeader()->resizeSection(1, 120);
    wwDBGrid1->horizontalHeader()->resizeSection(2, 160);

    QHBoxLayout* counts
        = rows.addCounts(layout, RecordRows::Counters::Labels, QStringLiteral("个/选中"), QStringLiteral("个"));
    auto* btde = button(QStringLiteral("删除(&D)"), "btde", this);
    btimp = button(QStringLiteral("导入号码(&I)"), "btimp", this);
    auto* btexou = button(QStringLiteral("导出(&E)"), "btexou", this);
    counts->addWidget(btde);
    counts->addWidget(btimp);
    counts->addWidget(btexou);

    // Adding by hand and the words, side by side below the list.
    auto* edits = new QHBoxLayout;
    auto* adding = named(new QGroupBox(QStringLiteral("添加号码"), this), "gbadd");
    auto* addRow = new QHBoxLayout(adding);
    auto* addLabel = new QLabel(QStringLiteral("号码"), adding);
    addmob = labelled(new QLineEdit(adding), "addmob", addLabel);
    addmob->setPlaceholderText(QStringLiteral("多个号码用逗号分隔"));
    auto* btadd = button(QStringLiteral("添加(&A)"), "btadd", adding);
    addRow->addWidget(addLabel);
    addRow->addWidget(addmob, 1);
    addRow->addWidget(btadd);
    edits->addWidget(adding, 1);

    auto* wording = named(new QGroupBox(QStringLiteral("退订关键词"), this), "gbwords");
    wording->setToolTip(QStringLiteral("回复内容与其中一个词相同（不分大小写、全角半角）时，号码自动加入退订名单"));
    auto* wordsRow = new QHBoxLayout(wording);
    auto* wordsLabel = new QLabel(QStringLiteral("关键词"), wording);
    words = labelled(new QLineEdit(wording), "words", wordsLabel);
    words->setPlaceholderText(QStringLiteral("多个词用逗号分隔"));
    auto* btwords = button(QStringLiteral("保存(&S)"), "btwords", wording);
    wordsRow->addWidget(wordsLabel);
    wordsRow->addWidget(words, 1);
    wordsRow->addWidget(btwords);
    edits->addWidget(wording, 1);
    layout->addLayout(edits);

    connect(btadd, &QPushButton::clicked, this, [this] { addTyped(); });
    connect(addmob, &QLineEdit::returnPressed, this, [this] { addTyped(); });
    connect(btde, &QPushButton::clicked, this, [this] { removeChosen(); });
    connect(btimp, &QPushButton::clicked, this, [this] { importFile(); });
    connect(btexou, &QPushButton::clicked, this, [this] { m_model->exportListing(exportLayout()); });
    connect(btwords, &QPushButton::clicked, this, [this] { saveWords(); });
    connect(words, &QLineEdit::returnPressed, this, [this] { saveWords(); });
}

OptOutPage::~OptOutPage()
{
    // Cancels any running import before the page and its widgets go.
    m_import.cancel();
}

void OptOutPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // a restore from minimised is no new showing
    // Each non-spontaneous showing reloads the grid and the words, so changes made since the last
    // showing appear.
    m_model->load(listing());
    showWords();
}

RecordQuery OptOutPage::listing() const
{
    return optout::listing(m_context.account().uid(), keystr->text());
}

void OptOutPage::addTyped()
{
    const TypedNumbers typed = typedNumbers(addmob->text());
    // The whole field is refused if any entry fails or none is given; the refused entries are
    // listed in the warning, joined by a full-width comma, and focus goes back to the field.
    if (typed.numbers.isEmpty() || !typed.refused.isEmpty()) {
        QString text = QStringLiteral("号码格式有误！");
        if (!typed.refused.isEmpty())
            text += QLatin1Char('\n') + typed.refused.join(QStringLiteral("，"));
        m_context.dialogs().message(text, QStringLiteral("提示"), Dialogs::Icon::Warning);
        addmob->setFocus();
        return;
    }
    // The field is cleared before the write finishes; a failure is reported by addNumbers'
    // callback and the field is not refilled.
    addmob->clear();
    addNumbers(typed.numbers, manualReason(), false);
}

void OptOutPage::addNumbers(const QStringList& numbers, const QString& reason, bool tell)
{
    const QString uid = m_context.account().uid();
    // The time is taken once, so every number of this call gets the same intime.
    const QString now = sql::dateTimeText(m_context.clock().now());
    auto added = std::make_shared<std::optional<int>>(); // written by the job, read once it has ended
    auto error = std::make_shared<QString>();
    m_model->writeThenLoad(
        [=](QSqlDatabase& db) {
            *added = add(db, uid, numbers, reason, now, error.get());
            // Returning false marks the write as failed; add has already rolled back and filled
            // error.
            return added->has_value();
        },
        listing(),
        [this, added, error, tell](bool ok) {
            if (!ok) {
                qCWarning(lcStore) << "numbers not put on the opt-out list:" << *error;
                m_context.dialogs().message(
                    QStringLiteral("添加失败：") + *error, QStringLiteral("提示"), Dialogs::Icon::Warning);
            } else if (tell) {
                // Only imports (tell) report how many went in; numbers already listed or repeated
                // are not counted.
                m_context.dialogs().info(QStringLiteral("已将 %1 个号码加入退订名单。").arg(added->value_or(0)));
            }
        });
}

void OptOutPage::removeChosen()
{
    const QStringList numbers = m_model->chosenValues(QStringLiteral("mobno"));
    if (numbers.isEmpty()) {
        m_context.dialogs().info(QStringLiteral("请选择记录！"));
        return;
    }
    const QString uid = m_context.account().uid();
    auto error = std::make_shared<QString>();
    m_model->writeThenLoad(
        [uid, numbers, error](QSqlDatabase& db) { return removeNumbers(db, uid, numbers, error.get()).has_value(); },
        listing(),
        [this, error](bool ok) {
            if (!ok) {
                qCWarning(lcStore) << "numbers not taken off the opt-out list:" << *error;
                m_context.dialogs().message(
                    QStringLiteral("删除失败：") + *error, QStringLiteral("提示"), Dialogs::Icon::Warning);
            }
        });
}

void OptOutPage::importFile()
{
    // A second click while a file is still being read is ignored; the button also stays disabled
    // until the outcome arrives.
    if (m_import.running())
        return;
    const QString path = m_context.dialogs().openFile(QStringLiteral("请选择相应的Excel文件"),
        QStringLiteral("Excel(*.xls *.xlsx *.csv);;Excel(*.xls);;Excel 2007(*.xlsx);;CSV(*.csv)"), QString());
    if (path.isEmpty())
        return;
    btimp->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // readImport is handed a check of the job's stop request, so the read can be stopped while it
    // runs.
    m_import = m_context.jobs().run<ImportOutcome>(
        this, [path](Job& job) { return readImport(path, ImportTarget::Sms, [&] { return job.stopRequested(); }); },
        [this](const ImportOutcome& outcome) {
            // The button and cursor are restored before either outcome is handled, so a failed
            // import leaves the page usable.
            btimp->setEnabled(true);
            unsetCursor();
            if (!outcome.ok) {
                qCWarning(lcStore) << "opt-out import failed:" << outcome.error;
                m_context.dialogs().message(QStringLiteral("导入数据出错！请检查文件的格式是否正确！"),
                    QStringLiteral("提示信息"), Dialogs::Icon::Information);
                return;
            }
            // Imported numbers go through the same addNumbers as typed ones, with the import
            // reason and a count shown at the end; typedNumbers does not check them.
            addNumbers(outcome.numberLines(), importReason(), true);
        });
}

void OptOutPage::showWords()
{
    words->setText(wordsText(optout::words(m_context.settings())));
}

void OptOutPage::saveWords()
{
    // The field is split on commas (full-width ones too), and words that fold to nothing are
    // dropped before writing.
    if (!setWords(m_context.settings(), wordsFromText(words->text()))) {
        m_context.dialogs().message(
            QStringLiteral("退订关键词保存失败：无法写入设置文件。"), QStringLiteral("提示"), Dialogs::Icon::Warning);
        return;
    }
    // Reading back from the settings shows the words as stored, trimmed and without the dropped
    // entries.
    showWords();
    m_context.dialogs().info(QStringLiteral("退订关键词已保存。"));
}

} // namespace tandrel::optout

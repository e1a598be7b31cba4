#include "client/numbers/numberlistwidget.h"

#include "client/numbers/numberlist.h"
#include "client/numbers/numberrowsview.h"
#include "client/widgets/named.h"
#include "common/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace tandrel {

NumberListWidget::NumberListWidget(Dialogs& dialogs, NumberListConfig config, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_config(std::move(config))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(m_config.listCaption, this));
    head->addStretch();
    head->addWidget(new QLabel(QStringLiteral("号码数："), this));
    countField = counter(new QLineEdit(QStringLiteral("0"), this));
    named(countField, m_config.countName, QStringLiteral("号码数"));
    countField->setMaximumWidth(90);
    head->addWidget(countField);
    layout->addLayout(head);

    auto* body = new QHBoxLayout;
    list = new QPlainTextEdit(this);
    // Spoken as the caption's first words, without the note in brackets; Tab leaves it.
    named(list, m_config.listName, m_config.listCaption.section(QLatin1Char('('), 0, 0));
    list->setTabChangesFocus(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->installEventFilter(this);
    body->addWidget(list, 1);
    m_model = new NumberListModel(this);
    largeList = new NumberRowsView(m_config.listKeys, this);
    named(largeList, m_config.listName + QStringLiteral("Rows"), m_config.listCaption.section(QLatin1Char('('), 0, 0));
    largeList->setModel(m_model);
    largeList->hide();
    connect(largeList, &NumberRowsView::deleteRequested, this, &NumberListWidget::deleteCurrentLine);
    connect(largeList, &NumberRowsView::pasteRequested, this, &NumberListWidget::pasteRows);
    body->addWidget(largeList, 1);

    auto* side = new QVBoxLayout;
    if (m_config.entryMaxLength > 0) {
        auto* group = new QGroupBox(m_config.entryGroupCaption, this);
        auto* g = new QVBoxLayout(group);
        // The caption beside the field, so that the list with its buttons fits a small screen.
        auto* entryRow = new QHBoxLayout;
        entryRow->addWidget(new QLabel(QStringLiteral("号码输入"), group));
        g->addLayout(entryRow);
        entry = new QLineEdit(group);
        named(entry, "inmob", QStringLiteral("号码输入"));
        entry->setMaxLength(m_config.entryMaxLength);
        entry->setValidator(new QRegularExpressionValidator(
            QRegularExpression(
                QLatin1Char('[') + QRegularExpression::escape(m_config.entryKeys) + QStringLiteral("]*")),
            entry));
        entryRow->addWidget(entry, 1);
        g->addWidget(new QLabel(QStringLiteral("回车输入"), group));
        side->addWidget(group);
        connect(entry, &QLineEdit::returnPressed, this, &NumberListWidget::enterNumber);
    }
    actions = new QGroupBox(QStringLiteral("操作"), this);
    // Two buttons a row, so that the list with all its buttons fits the height of a small screen.
    new QGridLayout(actions); // addAction() fills it
    dedupeButton = addAction(QStringLiteral("LbSpeedButton5"), QStringLiteral("过滤重号"));
    deleteButton = addAction(QStringLiteral("LbSpeedButton6"), QStringLiteral("删除选中号码"));
    clearButton = addAction(QStringLiteral("LbSpeedButton7"), QStringLiteral("清空号码"));
    side->addWidget(actions);
    side->addStretch();
    body->addLayout(side);
    layout->addLayout(body, 1);

    connect(list, &QPlainTextEdit::textChanged, this, &NumberListWidget::recount);
    connect(m_model, &NumberListModel::textChanged, this, &NumberListWidget::recount);
    connect(dedupeButton, &QPushButton::clicked, this, &NumberListWidget::removeDuplicates);
    connect(deleteButton, &QPushButton::clicked, this, &NumberListWidget::deleteCurrentLine);
    connect(clearButton, &QPushButton::clicked, this, &NumberListWidget::clearNumbers);
}

QPushButton* NumberListWidget::addAction(const QString& objectName, const QString& caption)
{
    auto* button = named(new QPushButton(caption, actions), objectName);
    auto* grid = static_cast<QGridLayout*>(actions->layout());
    const int index = grid->count();
    grid->addWidget(button, index / 2, index % 2);
    return button;
}

QString NumberListWidget::text() const
{
    return m_large ? m_model->text() : list->toPlainText();
}

int NumberListWidget::countOf(const QString& text) const
{
    return m_config.count == NumberListConfig::Count::Lines ? countLines(text) : countEntries(text);
}

// The list's text with lines appended after its last one.
QString NumberListWidget::joinedLines(const QString& base, const QStringList& lines)
{
    // Numbers handed over as one text into an empty list are that text: shared, not copied.
    if (base.isEmpty() && lines.size() == 1)
        return lines.first();
    QString all = base;
    if (!all.isEmpty() && !all.endsWith(QLatin1Char('\n')))
        all += QLatin1Char('\n');
    all += lines.join(QLatin1Char('\n'));
    return all;
}

NumberListWidget::Prepared NumberListWidget::prepare(QString text) const
{
    Prepared prepared;
    prepared.count = countOf(text);
    prepared.list = IndexedText::of(std::move(text));
    return prepared;
}

void NumberListWidget::setText(const QString& text)
{
    cancelPending();
    replaceText(text);
}

void NumberListWidget::replaceText(const QString& text)
{
    if (text.size() > m_largeThreshold && text.size() <= NumberListModel::maxCharacters) {
        showLarge(prepare(text));
        return;
    }
    showEditor();
    list->setPlainText(text);
}

void NumberListWidget::showLarge(Prepared prepared)
{
    const bool hadFocus = list->hasFocus();
    m_switching = true;
    if (!m_large) {
        m_large = true;
        list->clear(); // the editor's document goes; the rows hold the list now
        list->hide();
        largeList->show();
    }
    m_model->setList(std::move(prepared.list));
    m_switching = false;
    ++m_generation;
    m_countStale = false;
    showCount(prepared.count);
    if (hadFocus)
        largeList->setFocus();
}

void NumberListWidget::showEditor()
{
    if (!m_large)
        return;
    const bool hadFocus = largeList->hasFocus();
    m_switching = true;
    m_large = false;
    m_model->clear();
    largeList->hide();
    list->show();
    m_switching = false;
    if (hadFocus)
        list->setFocus();
}

void NumberListWidget::setListReadOnly(bool readOnly)
{
    list->setReadOnly(readOnly);
    largeList->setReadOnly(readOnly);
}

void NumberListWidget::appendLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (m_loadJob.running()) {
        m_appendedWhileLoading += lines; // they follow the file's last line
        return;
    }
    if (m_filling) {
        // The list is still going in: the numbers follow its last line.
        if (!m_fillText.isEmpty() && !m_fillText.endsWith(QLatin1Char('\n')))
            m_fillText += QLatin1Char('\n');
        m_fillText += lines.join(QLatin1Char('\n'));
        return;
    }
    if (m_large) {
        m_model->appendLines(lines);
        return;
    }
    qsizetype added = 0;
    for (const QString& line : lines)
        added += line.size() + 1;
    if (list->document()->characterCount() + added > m_largeThreshold && added <= m_backgroundThreshold) {
        // Numbers handed over past the editor's size: the list goes on a line a row.
        NumberListModel joined;
        joined.setList(IndexedText::of(list->toPlainText()));
        joined.appendLines(lines);
        replaceText(joined.takeList().text);
        return;
    }
    if (list->document()->characterCount() + added > m_largeThreshold) {
        // Many numbers handed over at once: joined, indexed and counted in the background, as a long
        // file is; the list stays as it was, read-only, until they are in, and then goes on a line
        // a row.
        m_loadBase = list->toPlainText();
        m_loadLines = lines;
        setListReadOnly(true);
        const bool countLines = m_config.count == NumberListConfig::Count::Lines;
        m_loadJob = m_jobs.run<Prepared>(
            this,
            [base = m_loadBase, lines, countLines](Job&) {
                Prepared prepared;
                prepared.list = IndexedText::of(joinedLines(base, lines));
                prepared.count = countLines ? prepared.list.lines() : countEntries(prepared.list.text);
                return prepared;
            },
            [this](const Prepared& result) { loadFinished(result); });
        return;
    }
    QTextCursor cursor(list->document());
    cursor.movePosition(QTextCursor::End);
    // A new line starts after the last number; an empty last line takes the first one itself.
    const bool needBreak = !cursor.block().text().isEmpty();
    cursor.insertText((needBreak ? QStringLiteral("\n") : QString()) + lines.join(QLatin1Char('\n')));
}

int NumberListWidget::count() const
{
    return m_count;
}

bool NumberListWidget::busy() const
{
    return m_countJob.running() || m_countStale || m_deduplicating || m_filling || m_loadJob.running();
}

void NumberListWidget::showCount(int count)
{
    m_count = count;
    countField->setText(QString::number(count));
    emit countChanged(count);
}

void NumberListWidget::recount()
{
    ++m_generation;
    if (m_switching || m_deduplicating || m_filling || m_loadJob.running())
        return; // counted once when the list is complete
    if (m_large) {
        // The rows hold the text itself: counted in place, without a copy.
        showCount(
            m_config.count == NumberListConfig::Count::Lines ? m_model->lineCount() : countEntries(m_model->text()));
        return;
    }
    if (m_config.count == NumberListConfig::Count::Lines) {
        // The editor knows its lines; a final empty one does not count.
        const QTextDocument* doc = list->document();
        const int lines = doc->blockCount() - (doc->lastBlock().text().isEmpty() ? 1 : 0);
        showCount(lines);
        return;
    }
    if (list->document()->characterCount() <= m_backgroundThreshold) {
        m_countStale = false;
        showCount(countEntries(list->toPlainText()));
        return;
    }
    // Counting a long list takes a while: count in the background, once more if it changed meanwhile.
    m_countStale = true;
    if (!m_countJob.running())
        startBackgroundCount();
}

void NumberListWidget::startBackgroundCount()
{
    m_countStale = false;
    const quint64 generation = m_generation;
    const QString text = list->toPlainText();
    m_countJob = m_jobs.run<int>(
        this, [text](Job&) { return countEntries(text); },
        [this, generation](const int& count) {
            if (m_countStale)
                startBackgroundCount();
            else if (generation == m_generation)
                showCount(count);
        });
}

void NumberListWidget::finishCount()
{
    // A file or a sorted copy still on its way into the list is put in whole first.
    if (m_loadJob.running()) {
        m_loadJob.cancel();
        loadFinished(
            prepare(m_loadBytes.isEmpty() ? joinedLines(m_loadBase, m_loadLines) : numberFileText(m_loadBytes)));
    }
    if (m_deduplicating && !m_filling) {
        // Sorted here and now, with whatever came in since the copy was taken.
        m_dedupeJob.cancel();
        dedupeFinished(m_generation, prepare(removeDuplicateLinesFromText(text())));
    }
    while (m_filling)
        fillNext();
    if (!m_countJob.running() && !m_countStale)
        return;
    // The running count's result is stale once this one is shown.
    m_countJob.cancel();
    m_countStale = false;
    ++m_generation;
    showCount(countEntries(text()));
}

void NumberListWidget::removeDuplicates()
{
    if (m_deduplicating)
        return;
    if (m_loadJob.running())
        finishCount(); // a file still being read is sorted whole
    while (m_filling)
        fillNext();
    const QString text = this->text();
    if (!m_large && text.size() <= m_backgroundThreshold) {
        m_deduplicating = true;
        const QString unique = removeDuplicateLinesFromText(text);
        m_deduplicating = false;
        list->setPlainText(unique);
        emit duplicatesRemoved();
        return;
    }
    // A long list is sorted in the background; the window stays usable and the list is replaced when
    // the work is done.
    m_deduplicating = true;
    dedupeButton->setEnabled(false);
    if (m_large)
        setListReadOnly(true);
    const quint64 generation = m_generation;
    const bool lines = m_config.count == NumberListConfig::Count::Lines;
    m_dedupeJob = m_jobs.run<Prepared>(
        this,
        [text, lines](Job&) {
            Prepared prepared;
            prepared.list = IndexedText::of(removeDuplicateLinesFromText(text));
            prepared.count = lines ? prepared.list.lines() : countEntries(prepared.list.text);
            return prepared;
        },
        [this, generation](const Prepared& result) { dedupeFinished(generation, result); });
}

void NumberListWidget::dedupeFinished(quint64 generation, const Prepared& result)
{
    if (!m_deduplicating)
        return; // the list was cleared or replaced meanwhile
    if (m_generation != generation) {
        // Numbers came in while the copy was sorted: sort again, so that none of them is lost.
        m_deduplicating = false;
        dedupeButton->setEnabled(true);
        setListReadOnly(false);
        removeDuplicates();
        return;
    }
    auto done = [this] {
        m_deduplicating = false;
        dedupeButton->setEnabled(true);
        setListReadOnly(false);
        recount();
        emit duplicatesRemoved();
    };
    if (result.list.text.size() > m_largeThreshold) {
        m_deduplicating = false;
        showLarge(result);
        dedupeButton->setEnabled(true);
        setListReadOnly(false);
        emit duplicatesRemoved();
        return;
    }
    showEditor();
    fillGradually(result.list.text, done);
}

void NumberListWidget::fillGradually(const QString& text, std::function<void()> done)
{
    stopFilling();
    showEditor();
    m_filling = true;
    m_fillText = text;
    m_fillPosition = 0;
    m_fillDone = std::move(done);
    list->setUndoRedoEnabled(false);
    setListReadOnly(true);
    list->clear();
    fillNext();
}

void NumberListWidget::fillNext()
{
    if (!m_filling)
        return;
    constexpr qsizetype piece = 256 * 1024;
    qsizetype end = qMin(m_fillPosition + piece, m_fillText.size());
    if (end < m_fillText.size()) {
        const qsizetype lineEnd = m_fillText.indexOf(QLatin1Char('\n'), end);
        end = lineEnd < 0 ? m_fillText.size() : lineEnd + 1;
    }
    QTextCursor cursor(list->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(m_fillText.mid(m_fillPosition, end - m_fillPosition));
    m_fillPosition = end;
    if (m_fillPosition < m_fillText.size()) {
        QTimer::singleShot(0, this, &NumberListWidget::fillNext);
        return;
    }
    std::function<void()> done = std::move(m_fillDone);
    stopFilling();
    if (done)
        done();
}

void NumberListWidget::stopFilling()
{
    if (!m_filling)
        return;
    m_filling = false;
    m_fillText.clear();
    m_fillDone = nullptr;
    setListReadOnly(false);
    list->setUndoRedoEnabled(true);
}

void NumberListWidget::deleteCurrentLine()
{
    if (m_large) {
        const QModelIndex current = largeList->currentIndex();
        const int row = current.isValid() ? current.row() : 0;
        m_model->removeLine(row);
        if (m_model->lineCount() > 0)
            largeList->setCurrentIndex(m_model->index(qMin(row, m_model->lineCount() - 1)));
        return;
    }
    QTextDocument* doc = list->document();
    if (doc->isEmpty())
        return;
    const QTextBlock block = list->textCursor().block();
    QTextCursor cut(doc);
    if (block.next().isValid()) {
        cut.setPosition(block.position());
        cut.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else if (block.previous().isValid()) {
        const QTextBlock previous = block.previous();
        cut.setPosition(previous.position() + previous.length() - 1);
        cut.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    } else {
        cut.setPosition(block.position());
        cut.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    cut.removeSelectedText();
}

void NumberListWidget::cancelPending()
{
    stopFilling();
    if (m_deduplicating) {
        m_deduplicating = false; // the sorted copy is no longer wanted
        m_dedupeJob.cancel();
        dedupeButton->setEnabled(true);
    }
    if (m_loadJob.running()) {
        m_loadJob.cancel();
        m_loadBytes.clear();
        m_loadBase.clear();
        m_loadLines.clear();
        m_appendedWhileLoading.clear();
    }
    setListReadOnly(false);
}

void NumberListWidget::clearNumbers()
{
    cancelPending();
    showEditor();
    showCount(0);
    list->clear();
}

bool NumberListWidget::loadTextFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    cancelPending();
    if (bytes.size() > m_largeThreshold) {
        // A long file is decoded, indexed and counted in the background; the list stays as it was,
        // read-only, until it is replaced.
        m_loadBytes = bytes;
        setListReadOnly(true);
        const bool lines = m_config.count == NumberListConfig::Count::Lines;
        m_loadJob = m_jobs.run<Prepared>(
            this,
            [bytes, lines](Job&) {
                Prepared prepared;
                int entries = 0;
                prepared.list = IndexedText::ofFile(bytes, lines ? nullptr : &entries);
                prepared.count = lines ? prepared.list.lines() : entries;
                return prepared;
            },
            [this](const Prepared& result) { loadFinished(result); });
        return true;
    }
    const QString text = numberFileText(bytes);
    if (text.size() <= m_backgroundThreshold)
        replaceText(text);
    else
        fillGradually(text, [this] { recount(); });
    return true;
}

void NumberListWidget::loadFinished(const Prepared& result)
{
    m_loadBytes.clear();
    m_loadBase.clear();
    m_loadLines.clear();
    const QStringList appended = std::move(m_appendedWhileLoading);
    m_appendedWhileLoading.clear();
    setListReadOnly(false);
    if (result.list.text.size() > m_largeThreshold)
        showLarge(result);
    else if (result.list.text.size() <= m_backgroundThreshold)
        replaceText(result.list.text);
    else
        fillGradually(result.list.text, [this] { recount(); });
    appendLines(appended);
}

void NumberListWidget::importTextFile(const QString& filter)
{
    const QString path = m_dialogs.openFile(QStringLiteral("打开"), filter, QString());
    if (path.isEmpty())
        return;
    QString error;
    if (!loadTextFile(path, &error))
        m_dialogs.info(QStringLiteral("无法读取文件“%1”：%2").arg(path, error));
}

void NumberListWidget::enterNumber()
{
    const QString number = entry->text();
    if (!isValidEntry(number, m_config.entryFirstCharacters)) {
        const QString caption
            = m_config.messageCaption.isEmpty() ? QGuiApplication::applicationDisplayName() : m_config.messageCaption;
        m_dialogs.message(QStringLiteral("号码格式有误！"), caption, m_config.messageIcon, Dialogs::Buttons::Ok);
        entry->setFocus();
        return;
    }
    appendLines({ number });
    entry->clear();
    entry->setFocus();
}

void NumberListWidget::pasteRows()
{
    const QString pasted = QApplication::clipboard()->text();
    if (pasted.isEmpty())
        return;
    // The pasted lines go in after the current row (at the end when there is none).
    const QModelIndex current = largeList->currentIndex();
    m_model->insertText(current.isValid() ? current.row() + 1 : m_model->lineCount(), pasted);
}

bool NumberListWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list && event->type() == QEvent::KeyPress && !m_config.listKeys.isEmpty()) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Control characters (Backspace, Enter, shortcuts) pass; other characters only when allowed.
        if (!typed.isEmpty() && typed.at(0).unicode() >= 32 && !m_config.listKeys.contains(typed.at(0)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tandrel

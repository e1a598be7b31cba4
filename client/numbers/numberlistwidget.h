#pragma once
// The number list of the send windows: a multi-line list with one number a line, its count, an
// optional entry field and the buttons "过滤重号", "删除选中号码" and "清空号码". The SMS, MMS, voice
// and fax windows configure it by how they count, which keys they take and what they validate.
// A short list is a plain text editor; a long one (a whole file of a million numbers) is shown a
// line a row over one text (NumberListModel), with the same buttons, entry field, pasting and counts.
#include "client/numbers/numberlistmodel.h"
#include "client/numbers/numberrowsview.h"
#include "common/backgroundjob.h"
#include "common/dialogs.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tandrel {

struct NumberListConfig {
    enum class Count { Entries, Lines };

    QString listName = QStringLiteral("mob");
    QString countName = QStringLiteral("hm");
    QString listCaption = QStringLiteral("接收短信号码   (每个号码 占一行)");
    Count count = Count::Entries;
    // Characters typed into the list; empty takes any key. Backspace and Enter always pass.
    QString listKeys;
    // The entry field: none when the length is 0.
    int entryMaxLength = 12;
    QString entryKeys = QStringLiteral("0123456789");
    QString entryFirstCharacters = QStringLiteral("01");
    QString entryGroupCaption = QStringLiteral("号码输入(小灵通 区号+号码)");
    // How the window's message boxes look, which the refused entry's box follows: its caption
    // (empty: the program's title) and icon.
    QString messageCaption;
    Dialogs::Icon messageIcon = Dialogs::Icon::None;
};

class NumberListWidget : public QWidget {
    Q_OBJECT
public:
    NumberListWidget(Dialogs& dialogs, NumberListConfig config = NumberListConfig(), QWidget* parent = nullptr);

    QPlainTextEdit* list = nullptr; // the list while it is short
    NumberRowsView* largeList = nullptr; // the list while it is long (over NumberListModel); hidden otherwise
    QLineEdit* countField = nullptr;
    QLineEdit* entry = nullptr; // null without an entry field
    QGroupBox* actions = nullptr; // "操作"
    QPushButton* dedupeButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* clearButton = nullptr;

    const NumberListConfig& config() const { return m_config; }

    // A further button in the "操作" group.
    QPushButton* addAction(const QString& objectName, const QString& caption);

    // The list's text, whichever way it is shown. Read the list through this, not from `list`.
    QString text() const;
    void setText(const QString& text);
    // Appends numbers as new lines, as other windows hand them over.
    void appendLines(const QStringList& lines);

    // The count shown; a long list may still be counting (see finishCount).
    int count() const;
    // Finishes what is still going on (a count, duplicate removal, a file going in), so that the
    // list and count() are current.
    void finishCount();
    bool busy() const;

    void removeDuplicates();
    void deleteCurrentLine();
    void clearNumbers();
    // Replaces the list by a text file's lines. Returns false with the reason when it cannot be read.
    bool loadTextFile(const QString& path, QString* error = nullptr);
    // Asks for a text file (filter empty: any file) and loads it; a failure is reported.
    void importTextFile(const QString& filter = QString());

    // Lists longer than this many characters are counted and freed of duplicates in the background.
    void setBackgroundThreshold(int characters) { m_backgroundThreshold = characters; }
    // Lists longer than this many characters are shown a line a row instead of in the text editor.
    void setLargeListThreshold(qsizetype characters) { m_largeThreshold = characters; }
    // True while the list is shown a line a row.
    bool isLarge() const { return m_large; }
    const NumberListModel& model() const { return *m_model; }

signals:
    void countChanged(int count);
    void duplicatesRemoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a background job hands back: a whole list, indexed and counted.
    struct Prepared {
        IndexedText list;
        int count = 0;
    };
    Prepared prepare(QString text) const;
    static QString joinedLines(const QString& base, const QStringList& lines);
    int countOf(const QString& text) const;

    void recount();
    // Puts a long text into the list a piece per turn of the event loop, so that the window keeps
    // answering while many lines go in; the list is read-only and uncounted meanwhile.
    void fillGradually(const QString& text, std::function<void()> done);
    void fillNext();
    void stopFilling();
    // Drops a fill, a load or a sorted copy that the list no longer wants (it is replaced or cleared).
    void cancelPending();
    void startBackgroundCount();
    void dedupeFinished(quint64 generation, const Prepared& result);
    void loadFinished(const Prepared& result);
    // Replaces the list by a text, shown the way its length asks for.
    void replaceText(const QString& text);
    void showLarge(Prepared prepared);
    void showEditor();
    void setListReadOnly(bool readOnly);
    void enterNumber();
    void pasteRows();
    void showCount(int count);

    Dialogs& m_dialogs;
    NumberListConfig m_config;
    NumberListModel* m_model = nullptr;
    int m_backgroundThreshold = 256 * 1024;
    qsizetype m_largeThreshold = 1024 * 1024;
    int m_count = 0;
    quint64 m_generation = 0;
    bool m_large = false;
    bool m_switching = false; // no recount while the list changes its form
    bool m_countStale = false;
    bool m_deduplicating = false;
    bool m_filling = false;
    QString m_fillText;
    qsizetype m_fillPosition = 0;
    std::function<void()> m_fillDone;
    QStringList m_appendedWhileLoading;
    JobHandle m_countJob;
    JobHandle m_dedupeJob;
    JobHandle m_loadJob;
    QByteArray m_loadBytes; // the file being decoded, to finish at once when the send button asks
    // Or the list and the lines handed over that are being joined, for the same.
    QString m_loadBase;
    QStringList m_loadLines;
    BackgroundJobs m_jobs; // last: its jobs end before anything else of the widget goes
};

} // namespace tandrel

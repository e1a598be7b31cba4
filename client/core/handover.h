#pragma once
// How the windows feed one another. A feature window knows this interface and never another
// window's class: it asks for a feature to be shown, appends numbers to a target's list, replaces
// a target's text, opens a task's progress or sets the import target. The window hub implements it.
//
// The receiving side registers itself when it is created: a window that keeps a number list calls
// acceptNumbers() for its target, and so on. A hand-over to a target that nobody has registered
// yet does nothing (the feature is not built) and logs a warning.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tandrel {

class SheetColumns;

// The windows a user can be sent to.
enum class Feature {
    Login, // TForm1
    Main, // TForm2
    Sms, // TForm3
    AddressBook, // TForm4
    Phrases, // TForm5
    Replies, // TForm6
    Maintenance, // TForm7
    Records, // TForm8
    Import, // TForm9 (modal)
    AddPhrase, // TForm10 (modal)
    Registration, // TForm11
    Voice, // TForm12
    CallProgress, // TForm13
    Mms, // TForm14
    Fax, // Tf_fax
    FaxProgress, // TFAX_log
    OptOut, // the opt-out list 退订名单, a page opened from the replies
};

// Windows that keep a number list others can append to.
enum class NumberTarget { Sms, Mms, Voice, AddressBook };
// Windows whose message text others can replace.
enum class TextTarget { Sms, Mms, Voice };
// The two progress windows.
enum class ProgressKind { Fax, Voice };
// Where the number import puts what it reads; each maps to the text of the import window's hidden
// target field ("form3", "form12", "form4").
enum class ImportTarget { Sms, Voice, AddressBook };
QString importTargetName(ImportTarget target);

class HandOver {
public:
    virtual ~HandOver() = default;

    // Shows a feature: feature windows fill the main window's panel, the import and add-phrase
    // windows come up modal, the others as windows of their own.
    virtual void showFeature(Feature feature) = 0;
    // Appends lines to the target's number list (its own change handling then runs as if the user
    // had typed) and shows the target.
    virtual void appendNumbers(NumberTarget target, const QStringList& numbers) = 0;
    // Replaces the target's message text and shows the target.
    virtual void replaceText(TextTarget target, const QString& text) = 0;
    // Opens the progress window of a task with its number and the count of numbers it went to.
    virtual void openProgress(ProgressKind kind, const QString& taskNumber, int count) = 0;
    // Sets where the import window puts the numbers it reads (before showing it).
    virtual void setImportTarget(ImportTarget target) = 0;
    // Asks the service for the balance and prices again (the login window's refresh).
    virtual void refreshBalance() = 0;
    // Hands the titled columns of a sheet over with its numbers (before appendNumbers): the SMS
    // window fills them into personal texts. A target that takes none drops them.
    virtual void handSheetColumns(NumberTarget target, std::shared_ptr<const SheetColumns> columns)
    {
        Q_UNUSED(target);
        Q_UNUSED(columns);
    }

    // Registration of the receiving side. `owner` is the receiving window; the receiver is called
    // on the user-interface thread and is dropped when the owner goes.
    using NumbersReceiver = std::function<void(const QStringList&)>;
    using TextReceiver = std::function<void(const QString&)>;
    using ProgressReceiver = std::function<void(const QString& taskNumber, int count)>;
    using ImportTargetReceiver = std::function<void(ImportTarget)>;
    using Action = std::function<void()>;
    virtual void acceptNumbers(NumberTarget target, QObject* owner, NumbersReceiver receiver) = 0;
    virtual void acceptText(TextTarget target, QObject* owner, TextReceiver receiver) = 0;
    virtual void acceptProgress(ProgressKind kind, QObject* owner, ProgressReceiver receiver) = 0;
    virtual void acceptImportTarget(QObject* owner, ImportTargetReceiver receiver) = 0;
    virtual void acceptBalanceRefresh(QObject* owner, Action action) = 0;
    using SheetColumnsReceiver = std::function<void(std::shared_ptr<const SheetColumns>)>;
    virtual void acceptSheetColumns(NumberTarget target, QObject* owner, SheetColumnsReceiver receiver)
    {
        Q_UNUSED(target);
        Q_UNUSED(owner);
        Q_UNUSED(receiver);
    }
};

} // namespace tandrel

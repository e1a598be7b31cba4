#pragma once
// The sixteen windows of the client, created once in a fixed order and shown and hidden for the
// rest of the run. The hub is the one place that knows every window class: it implements the
// hand-over interface through which the feature windows feed each other.
#include "client/core/handover.h"
#include "common/backgroundjob.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

namespace tandrel {

class AppContext;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;
class TForm9;
class TForm10;
class TForm11;
class TForm12;
class TForm13;
class TForm14;
class Tf_fax;
class TFAX_log;

class WindowHub : public HandOver {
public:
    explicit WindowHub(AppContext& context);
    ~WindowHub();

    WindowHub(const WindowHub&) = delete;
    WindowHub& operator=(const WindowHub&) = delete;

    // Creates every window, login window first (its creation prepares the database).
    void createAll();

    AppContext& context() { return m_context; }
    // The windows in creation order.
    const QList<QWidget*>& windows() const { return m_windows; }

    // Shows a feature window filling the main window's content panel.
    void showFeature(QWidget* window);
    QWidget* window(Feature feature) const;

    // The hand-over interface.
    void showFeature(Feature feature) override;
    void appendNumbers(NumberTarget target, const QStringList& numbers) override;
    void replaceText(TextTarget target, const QString& text) override;
    void openProgress(ProgressKind kind, const QString& taskNumber, int count) override;
    void setImportTarget(ImportTarget target) override;
    void refreshBalance() override;
    void acceptNumbers(NumberTarget target, QObject* owner, NumbersReceiver receiver) override;
    void acceptText(TextTarget target, QObject* owner, TextReceiver receiver) override;
    void acceptProgress(ProgressKind kind, QObject* owner, ProgressReceiver receiver) override;
    void acceptImportTarget(QObject* owner, ImportTargetReceiver receiver) override;
    void acceptBalanceRefresh(QObject* owner, Action action) override;

    // Empties the send window's notice box and loads the service's notices into it in the
    // background (each time the send window is shown, and from its refresh link).
    void loadNotices();

    // The windows, for the shell's own windows only: feature windows use the hand-over interface.

    TForm1* form1 = nullptr; // login
    TForm2* form2 = nullptr; // main window
    TForm3* form3 = nullptr; // send SMS
    TForm5* form5 = nullptr; // phrases
    TForm6* form6 = nullptr; // replies
    TForm7* form7 = nullptr; // maintenance
    TForm4* form4 = nullptr; // address book
    TForm8* form8 = nullptr; // send records
    TForm9* form9 = nullptr; // number import
    TForm10* form10 = nullptr; // add phrase
    TForm11* form11 = nullptr; // registration
    Tf_fax* f_fax = nullptr; // fax
    TFAX_log* fax_log = nullptr; // fax progress
    TForm12* form12 = nullptr; // voice
    TForm13* form13 = nullptr; // call progress
    TForm14* form14 = nullptr; // MMS

private:
    template <typename T> T* create();

    template <typename Receiver> struct Registered {
        QPointer<QObject> owner;
        Receiver receiver;
        bool live() const { return owner && receiver; }
    };

    AppContext& m_context;
    QList<QWidget*> m_windows;
    QMap<NumberTarget, Registered<NumbersReceiver>> m_numbers;
    QMap<TextTarget, Registered<TextReceiver>> m_texts;
    QMap<ProgressKind, Registered<ProgressReceiver>> m_progress;
    Registered<ImportTargetReceiver> m_importTarget;
    Registered<Action> m_balanceRefresh;
    JobHandle m_notices;
};

} // namespace tandrel

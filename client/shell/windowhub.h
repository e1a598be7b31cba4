#pragma once
// The windows of the client, created once in the order of their registrations and shown and
// hidden for the rest of the run. The shell registers its own windows here, every feature its own
// (registerFeatureWindows()); the hub creates them, shows each as its registration says and
// implements the hand-over interface through which the feature windows feed each other.
#include "client/core/handover.h"
#include "client/widgets/featureregistry.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

namespace tandrel {

class AppContext;
class TForm1;
class TForm2;
class TForm7;
class TForm11;

class WindowHub : public HandOver {
public:
    explicit WindowHub(AppContext& context);
    ~WindowHub();

    WindowHub(const WindowHub&) = delete;
    WindowHub& operator=(const WindowHub&) = delete;

    // Creates every registered window not made yet, in the order of their registrations (the login
    // window first). The start-up code has prepared the store before (prepareStoreAtStart()).
    void createAll();
    // Creates the login window alone (with its tray icon): what the start shows first. The others
    // follow with createAll(), once the login window has been painted; whatever needs one of them
    // before (a login, the registration, a hand-over) creates them then.
    void createLoginWindow();

    AppContext& context() { return m_context; }
    // The shell's windows and every feature's, as registered.
    const FeatureRegistry& registry() const { return m_registry; }
    // The windows in creation order.
    const QList<QWidget*>& windows() const { return m_windows; }

    // Shows a feature window filling the main window's content panel.
    void showFeature(QWidget* window);
    QWidget* window(Feature feature) const;
    QWidget* window(const QString& id) const;
    // The window of a class, for tests and tools that drive the whole program.
    template <typename T> T* find() const
    {
        for (QWidget* w : m_windows) {
            if (auto* t = qobject_cast<T*>(w))
                return t;
        }
        return nullptr;
    }

    // After a login with a password, and when the user asks to leave: each window's registration
    // keeps or takes back what it keeps across runs.
    void loggedIn();
    void leaving();

    // The hand-over interface.
    void showFeature(Feature feature) override;
    void appendNumbers(NumberTarget target, const QStringList& numbers) override;
    void replaceText(TextTarget target, const QString& text) override;
    void openProgress(ProgressKind kind, const QString& taskNumber, int count) override;
    void setImportTarget(ImportTarget target) override;
    void refreshBalance() override;
    void acceptNumbers(NumberTarget target, QObject* owner, NumbersReceiver receiver) override;
    void handSheetColumns(NumberTarget target, std::shared_ptr<const SheetColumns> columns) override;
    void acceptSheetColumns(NumberTarget target, QObject* owner, SheetColumnsReceiver receiver) override;
    void acceptText(TextTarget target, QObject* owner, TextReceiver receiver) override;
    void acceptProgress(ProgressKind kind, QObject* owner, ProgressReceiver receiver) override;
    void acceptImportTarget(QObject* owner, ImportTargetReceiver receiver) override;
    void acceptBalanceRefresh(QObject* owner, Action action) override;

    // The shell's own windows, for the shell only: feature windows use the hand-over interface.
    TForm1* form1 = nullptr; // login
    TForm2* form2 = nullptr; // main window
    TForm7* form7 = nullptr; // maintenance
    TForm11* form11 = nullptr; // registration

private:
    void registerShellWindows();
    void create(const FeatureWindow& registration);
    // Shows a window the way its registration says.
    void show(const FeatureWindow& registration, QWidget* target);
    // Shows the registered window that holds `widget` (a hand-over's receiver).
    void showWindowOf(QObject* widget);

    template <typename Receiver> struct Registered {
        QPointer<QObject> owner;
        Receiver receiver;
        bool live() const { return owner && receiver; }
    };

    AppContext& m_context;
    FeatureRegistry m_registry;
    QList<QWidget*> m_windows;
    QMap<QString, QWidget*> m_byId;
    QMap<NumberTarget, Registered<NumbersReceiver>> m_numbers;
    QMap<NumberTarget, Registered<SheetColumnsReceiver>> m_sheetColumns;
    QMap<TextTarget, Registered<TextReceiver>> m_texts;
    QMap<ProgressKind, Registered<ProgressReceiver>> m_progress;
    Registered<ImportTargetReceiver> m_importTarget;
    Registered<Action> m_balanceRefresh;
};

} // namespace tandrel

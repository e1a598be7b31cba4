/*
 * Creates the client's windows from a registry and passes data between them. The constructor fills
 * the registry: the shell's four windows first, then each feature's. create() builds a window only
 * once per id, and createAll() runs it over every registration. Each hand-over call first runs
 * createAll(), so the receiving window exists and has registered its receiver; it then calls that
 * receiver and shows the window that owns it. The form1, form2, form7 and form11 pointers are set
 * as a side effect of the create lambdas, so they stay null until createAll() or
 * createLoginWindow() has run.
 */
#include "client/shell/windowhub.h"

#include "client/widgets/focusmarker.h"
#include "client/widgets/placement.h"
#include "common/logging.h"

#include "client/core/appcontext.h"
#include "client/core/settings.h"
#include "client/shell/artwork.h"
#include "client/shell/tform1.h"
#include "client/shell/tform11.h"
#include "client/shell/tform2.h"
#include "client/shell/tform7.h"
#include "client/widgets/named.h"

namespace tandrel {

WindowHub::WindowHub(AppContext& context)
    : m_context(context)
{
    // Shell windows go in before the features' windows, so the login and main windows come ahead
    // of them in the registry.
    registerShellWindows();
    registerFeatureWindows(m_registry);
    // Every Tab stop shows that it has the focus.
    FocusMarker::install();
}

WindowHub::~WindowHub()
{
    // Children of the main window's panel go with it; the rest in reverse order of creation.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (*it && !(*it)->parentWidget())
            delete *it;
    }
}

void WindowHub::registerShellWindows()
{
    FeatureWindow login;
    login.id = QStringLiteral("login");
    login.order = 10;
    login.feature = Feature::Login;
    login.shown = FeatureWindow::Shown::Window;
    // The lambda stores the new window in form1 as well as returning it; createAll() and show()
    // read that pointer to find the login window.
    login.create = [this](AppContext& context, HandOver&) { return form1 = new TForm1(context, *this); };
    m_registry.add(login);

    FeatureWindow main;
    main.id = QStringLiteral("main");
    main.order = 20;
    main.feature = Feature::Main;
    main.shown = FeatureWindow::Shown::Window;
    main.create = [this](AppContext& context, HandOver&) { return form2 = new TForm2(context, *this); };
    m_registry.add(main);

    FeatureWindow maintenance;
    maintenance.id = QStringLiteral("maintenance");
    maintenance.order = 60;
    maintenance.feature = Feature::Maintenance;
    maintenance.create = [this](AppContext& context, HandOver&) { return form7 = new TForm7(context, *this); };
    // A button with a Ctrl+9 shortcut; the login, main and registration windows are not given one.
    maintenance.button = FeatureButton { QStringLiteral("Image24"), QStringLiteral("系统维护"),
        [](int size) { return featureIcon(Artwork::Maintenance, size); }, 90,
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_9)) };
    m_registry.add(maintenance);

    FeatureWindow registration;
    registration.id = QStringLiteral("registration");
    registration.order = 110;
    registration.feature = Feature::Registration;
    registration.shown = FeatureWindow::Shown::Modal;
    registration.create = [this](AppContext& context, HandOver&) { return form11 = new TForm11(context, *this); };
    m_registry.add(registration);
}

void WindowHub::create(const FeatureWindow& registration)
{
    // An id already created is skipped, so createAll() can be called again and again and never
    // builds a second copy.
    if (m_byId.contains(registration.id))
        return;
    QWidget* window = registration.create(m_context, *this);
    // Every window starts hidden; only show(), showFeature() or the shell makes it visible.
    window->hide();
    // Whatever a window names, assistive technology finds by that name.
    describeControls(window);
    // m_windows keeps creation order, which the destructor walks backwards and find() searches.
    m_windows << window;
    m_byId.insert(registration.id, window);
}

void WindowHub::createLoginWindow()
{
    if (const FeatureWindow* login = m_registry.find(Feature::Login))
        create(*login);
}

void WindowHub::createAll()
{
    // Taken before the loop, because the main window's create lambda sets form2 during it.
    const bool mainWindowWasThere = form2 != nullptr;
    for (const FeatureWindow& registration : m_registry.windows())
        create(registration);
    // A main window made after the login window read the settings takes the banner it would have
    // been given then.
    if (!mainWindowWasThere && form2 && form1 && form1->settingsWereRead())
        form2->setBanner(
            m_context.settings().read(QStringLiteral("config"), QStringLiteral("cop"), Settings::defaultBanner()));
}

void WindowHub::loggedIn()
{
    // Every window is created first, so each registration's loggedIn hook finds its window.
    createAll();
    for (const FeatureWindow& registration : m_registry.windows()) {
        if (QWidget* target = window(registration.id); target && registration.loggedIn)
            registration.loggedIn(target, m_context);
    }
}

void WindowHub::leaving()
{
    createAll();
    for (const FeatureWindow& registration : m_registry.windows()) {
        if (QWidget* target = window(registration.id); target && registration.leaving)
            registration.leaving(target, m_context);
    }
}

void WindowHub::showFeature(QWidget* window)
{
    createAll();
    // createAll() is what makes form2 non-null here when nothing has created the main window yet.
    form2->showFeature(window);
}

QWidget* WindowHub::window(Feature feature) const
{
    const FeatureWindow* registration = m_registry.find(feature);
    return registration ? window(registration->id) : nullptr;
}

QWidget* WindowHub::window(const QString& id) const
{
    return m_byId.value(id);
}

void WindowHub::showFeature(Feature feature)
{
    createAll();
    const FeatureWindow* registration = m_registry.find(feature);
    // Null when the feature has no registration or its window has not been created.
    if (QWidget* target = registration ? window(registration->id) : nullptr)
        show(*registration, target);
}

void WindowHub::show(const FeatureWindow& registration, QWidget* target)
{
    // A window of its own opens over the window it belongs to: the registration over the login
    // window, the others over the main window (the login window before a login).
    QWidget* owner = registration.feature == Feature::Registration || !form2 || !form2->isVisible()
        ? static_cast<QWidget*>(form1)
        : static_cast<QWidget*>(form2);
    switch (registration.shown) {
    case FeatureWindow::Shown::Modal:
        // Centred only when not yet visible, so a window already open stays where the user left
        // it.
        if (!target->isVisible())
            centreOver(target, owner);
        target->setWindowModality(Qt::ApplicationModal);
        target->show();
        target->raise();
        target->activateWindow();
        return;
    case FeatureWindow::Shown::Centred:
        if (!target->isVisible())
            centreOver(target, owner);
        [[fallthrough]];
    case FeatureWindow::Shown::Window:
        target->show();
        target->raise();
        target->activateWindow();
        return;
    case FeatureWindow::Shown::Panel:
        // A panel window is shown inside the main window rather than as a window of its own.
        form2->showFeature(target);
        return;
    }
}

void WindowHub::showWindowOf(QObject* widget)
{
    // Walks from the widget up through its parents and stops at the first one that is a registered
    // window.
    for (QObject* at = widget; at; at = at->parent()) {
        // key() gives an empty id when `at` is no registered window (or not a widget at all).
        const QString id = m_byId.key(qobject_cast<QWidget*>(at));
        if (!id.isEmpty() && m_byId.value(id) == at) {
            if (const FeatureWindow* registration = m_registry.find(id))
                show(*registration, m_byId.value(id));
            // Returns even when the registry has no entry for the id, so no higher ancestor is
            // tried.
            return;
        }
    }
}

void WindowHub::appendNumbers(NumberTarget target, const QStringList& numbers)
{
    createAll();
    // value() gives an empty entry for a target nobody accepted; it is not live and only a warning
    // follows.
    const auto& entry = m_numbers.value(target);
    // Not live also when the owner has been destroyed, because the QPointer has gone null.
    if (!entry.live()) {
        qCWarning(lcShell) << "numbers handed to a window that takes none:" << int(target);
        return;
    }
    entry.receiver(numbers);
    // The receiver's window is revealed after it has taken the numbers.
    showWindowOf(entry.owner);
}

void WindowHub::replaceText(TextTarget target, const QString& text)
{
    createAll();
    const auto& entry = m_texts.value(target);
    if (!entry.live()) {
        qCWarning(lcShell) << "text handed to a window that takes none:" << int(target);
        return;
    }
    entry.receiver(text);
    showWindowOf(entry.owner);
}

void WindowHub::openProgress(ProgressKind kind, const QString& taskNumber, int count)
{
    createAll();
    const auto& entry = m_progress.value(kind);
    if (!entry.live()) {
        qCWarning(lcShell) << "no progress window for kind" << int(kind);
        return;
    }
    entry.receiver(taskNumber, count);
    showWindowOf(entry.owner);
}

void WindowHub::setImportTarget(ImportTarget target)
{
    createAll();
    // Unlike the other hand-overs, nothing is shown here; the import window only takes the target.
    if (m_importTarget.live())
        m_importTarget.receiver(target);
    else
        qCWarning(lcShell) << "no import window to take the target";
}

void WindowHub::refreshBalance()
{
    // Does not create the windows and warns about nothing: without a live receiver nothing
    // happens.
    if (m_balanceRefresh.live())
        m_balanceRefresh.receiver();
}

void WindowHub::acceptNumbers(NumberTarget target, QObject* owner, NumbersReceiver receiver)
{
    // A later registration for the same target replaces the earlier one; only one receiver per
    // target is kept.
    m_numbers[target] = { owner, std::move(receiver) };
}

void WindowHub::handSheetColumns(NumberTarget target, std::shared_ptr<const SheetColumns> columns)
{
    // Like refreshBalance(), this creates no windows and drops the columns silently when nothing
    // is live.
    const auto& entry = m_sheetColumns.value(target);
    if (entry.live())
        entry.receiver(std::move(columns));
}

void WindowHub::acceptSheetColumns(NumberTarget target, QObject* owner, SheetColumnsReceiver receiver)
{
    m_sheetColumns[target] = { owner, std::move(receiver) };
}

void WindowHub::acceptText(TextTarget target, QObject* owner, TextReceiver receiver)
{
    m_texts[target] = { owner, std::move(receiver) };
}

void WindowHub::acceptProgress(ProgressKind kind, QObject* owner, ProgressReceiver receiver)
{
    m_progress[kind] = { owner, std::move(receiver) };
}

void WindowHub::acceptImportTarget(QObject* owner, ImportTargetReceiver receiver)
{
    m_importTarget = { owner, std::move(receiver) };
}

void WindowHub::acceptBalanceRefresh(QObject* owner, Action action)
{
    m_balanceRefresh = { owner, std::move(action) };
}

} // namespace tandrel

#include "client/shell/windowhub.h"

#include "client/widgets/placement.h"
#include "common/logging.h"

#include "client/contacts/tform10.h"
#include "client/contacts/tform4.h"
#include "client/contacts/tform5.h"
#include "client/core/appcontext.h"
#include "client/fax/tf_fax.h"
#include "client/fax/tfax_log.h"
#include "client/mms/tform14.h"
#include "client/shell/noticeloader.h"
#include "client/shell/tform1.h"
#include "client/shell/tform11.h"
#include "client/shell/tform2.h"
#include "client/shell/tform7.h"
#include "client/sms/tform3.h"
#include "client/sms/tform6.h"
#include "client/sms/tform8.h"
#include "client/sms/tform9.h"
#include "client/voice/tform12.h"
#include "client/voice/tform13.h"
#include "client/widgets/named.h"

namespace tandrel {

WindowHub::WindowHub(AppContext& context)
    : m_context(context)
{ }

WindowHub::~WindowHub()
{
    // Children of the main window's panel go with it; the rest in reverse order of creation.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (*it && !(*it)->parentWidget())
            delete *it;
    }
}

template <typename T> T* WindowHub::create()
{
    T* window = new T(m_context, *this);
    window->hide();
    // Whatever a window names, assistive technology finds by that name.
    describeControls(window);
    m_windows << window;
    return window;
}

void WindowHub::createAll()
{
    if (!m_windows.isEmpty())
        return;
    form1 = create<TForm1>();
    form2 = create<TForm2>();
    form3 = create<TForm3>();
    form5 = create<TForm5>();
    form6 = create<TForm6>();
    form7 = create<TForm7>();
    form4 = create<TForm4>();
    form8 = create<TForm8>();
    form9 = create<TForm9>();
    form10 = create<TForm10>();
    form11 = create<TForm11>();
    f_fax = create<Tf_fax>();
    fax_log = create<TFAX_log>();
    form12 = create<TForm12>();
    form13 = create<TForm13>();
    form14 = create<TForm14>();
    QObject::connect(form3, &TForm3::shown, form3, [this] { loadNotices(); });
}

void WindowHub::loadNotices()
{
    form3->clearNotices();
    m_notices.cancel();
    const load_http_new_Thread loader(m_context.account().serviceHost(), m_context.http(), m_context.clock());
    m_notices = m_context.jobs().run<std::optional<QString>>(
        form3, [loader](Job& job) { return loader(job); },
        [this](const std::optional<QString>& text) {
            if (text)
                form3->appendNotice(*text);
        });
}

void WindowHub::showFeature(QWidget* window)
{
    form2->showFeature(window);
}

QWidget* WindowHub::window(Feature feature) const
{
    switch (feature) {
    case Feature::Login:
        return form1;
    case Feature::Main:
        return form2;
    case Feature::Sms:
        return form3;
    case Feature::AddressBook:
        return form4;
    case Feature::Phrases:
        return form5;
    case Feature::Replies:
        return form6;
    case Feature::Maintenance:
        return form7;
    case Feature::Records:
        return form8;
    case Feature::Import:
        return form9;
    case Feature::AddPhrase:
        return form10;
    case Feature::Registration:
        return form11;
    case Feature::Voice:
        return form12;
    case Feature::CallProgress:
        return form13;
    case Feature::Mms:
        return form14;
    case Feature::Fax:
        return f_fax;
    case Feature::FaxProgress:
        return fax_log;
    }
    return nullptr;
}

void WindowHub::showFeature(Feature feature)
{
    QWidget* target = window(feature);
    if (!target)
        return;
    // A window of its own opens over the window it belongs to: the registration over the login
    // window, the others over the main window (the login window before a login).
    QWidget* owner = feature == Feature::Registration || !form2 || !form2->isVisible() ? static_cast<QWidget*>(form1)
                                                                                       : static_cast<QWidget*>(form2);
    switch (feature) {
    case Feature::Import:
    case Feature::AddPhrase:
    case Feature::Registration:
        if (!target->isVisible())
            centreOver(target, owner);
        target->setWindowModality(Qt::ApplicationModal);
        target->show();
        target->raise();
        target->activateWindow();
        return;
    case Feature::CallProgress:
    case Feature::FaxProgress:
        if (!target->isVisible())
            centreOver(target, owner);
        [[fallthrough]];
    case Feature::Login:
    case Feature::Main:
        target->show();
        target->raise();
        target->activateWindow();
        return;
    default:
        form2->showFeature(target);
        return;
    }
}

namespace {

Feature featureOf(NumberTarget target)
{
    switch (target) {
    case NumberTarget::Sms:
        return Feature::Sms;
    case NumberTarget::Mms:
        return Feature::Mms;
    case NumberTarget::Voice:
        return Feature::Voice;
    case NumberTarget::AddressBook:
        return Feature::AddressBook;
    }
    return Feature::Sms;
}

Feature featureOf(TextTarget target)
{
    switch (target) {
    case TextTarget::Sms:
        return Feature::Sms;
    case TextTarget::Mms:
        return Feature::Mms;
    case TextTarget::Voice:
        return Feature::Voice;
    }
    return Feature::Sms;
}

} // namespace

void WindowHub::appendNumbers(NumberTarget target, const QStringList& numbers)
{
    const auto& entry = m_numbers.value(target);
    if (!entry.live()) {
        qCWarning(lcShell) << "numbers handed to a window that takes none:" << int(target);
        return;
    }
    entry.receiver(numbers);
    showFeature(featureOf(target));
}

void WindowHub::replaceText(TextTarget target, const QString& text)
{
    const auto& entry = m_texts.value(target);
    if (!entry.live()) {
        qCWarning(lcShell) << "text handed to a window that takes none:" << int(target);
        return;
    }
    entry.receiver(text);
    showFeature(featureOf(target));
}

void WindowHub::openProgress(ProgressKind kind, const QString& taskNumber, int count)
{
    const auto& entry = m_progress.value(kind);
    if (!entry.live()) {
        qCWarning(lcShell) << "no progress window for kind" << int(kind);
        return;
    }
    entry.receiver(taskNumber, count);
    showFeature(kind == ProgressKind::Fax ? Feature::FaxProgress : Feature::CallProgress);
}

void WindowHub::setImportTarget(ImportTarget target)
{
    if (m_importTarget.live())
        m_importTarget.receiver(target);
    else
        qCWarning(lcShell) << "no import window to take the target";
}

void WindowHub::refreshBalance()
{
    if (m_balanceRefresh.live())
        m_balanceRefresh.receiver();
}

void WindowHub::acceptNumbers(NumberTarget target, QObject* owner, NumbersReceiver receiver)
{
    m_numbers[target] = { owner, std::move(receiver) };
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

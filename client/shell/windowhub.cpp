#include "client/shell/windowhub.h"

#include "client/contacts/tform10.h"
#include "client/contacts/tform4.h"
#include "client/contacts/tform5.h"
#include "client/fax/tf_fax.h"
#include "client/fax/tfax_log.h"
#include "client/mms/tform14.h"
#include "client/shell/appcontext.h"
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
    auto* loader = new load_http_new_Thread(m_context.account().serviceHost(), m_context.http(), m_context.clock());
    // Handed over to the user-interface thread, where the notice box lives.
    QObject::connect(loader, &load_http_new_Thread::noticeLoaded, form3, &TForm3::appendNotice, Qt::QueuedConnection);
    m_context.workers().start(loader);
}

void WindowHub::showFeature(QWidget* window)
{
    form2->showFeature(window);
}

} // namespace tandrel

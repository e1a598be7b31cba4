/*
 * Opens a shared library at most once per object and fills its function table through the caller's
 * resolve step, keeping the first failure as a message for the user.
 */
#include "common/lazylibrary.h"

#include <dlfcn.h>

namespace tandrel {

LazyLibrary::LazyLibrary(const char* fileName, const char* title, bool bindNow)
    : m_fileName(fileName)
    , m_title(title)
    , m_bindNow(bindNow)
{ }

bool LazyLibrary::load(const std::function<bool(LazyLibrary&)>& resolve)
{
    // call_once makes concurrent first callers wait for a single open; later calls just return
    // m_loaded.
    std::call_once(m_once, [&] {
        // Local binding keeps its symbols out of everyone else's lookups.
        m_handle = dlopen(m_fileName, (m_bindNow ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
        if (!m_handle) {
            const char* why = dlerror();
            m_error = QStringLiteral("无法加载程序库 %1（%2）：%3")
                          .arg(QString::fromUtf8(m_title), QString::fromUtf8(m_fileName),
                              why ? QString::fromLocal8Bit(why) : QStringLiteral("未知原因"));
            return;
        }
        m_loaded = resolve(*this);
    });
    return m_loaded;
}

void* LazyLibrary::symbol(const char* name)
{
    void* found = m_handle ? dlsym(m_handle, name) : nullptr;
    // Only the first failure is noted, so a failed open's reason is not replaced by a
    // missing-function one.
    if (!found && m_error.isEmpty())
        m_error = QStringLiteral("程序库 %1（%2）缺少函数 %3，请安装与本程序相配的版本")
                      .arg(QString::fromUtf8(m_title), QString::fromUtf8(m_fileName), QString::fromLatin1(name));
    return found;
}

} // namespace tandrel

/*
 * Gives a plain widget window dialog keys: Escape closes it and each push button inside becomes
 * auto-default. When accept is given, Return in any line edit and Ctrl+Return or Ctrl+Enter
 * anywhere call it. Children are looked up only once, so controls added after the call get none of
 * this.
 */
#include "client/widgets/dialogkeys.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace tandrel {

void dialogKeys(QWidget* window, std::function<void()> accept)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    // This context limits the key to focus inside this window, so several such windows open at
    // once do not compete for it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    // Outside a QDialog a push button ignores Enter unless told otherwise.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setAutoDefault(true);
    if (!accept)
        return;
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        QObject::connect(field, &QLineEdit::returnPressed, window, accept);
    for (const QKeySequence& keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, accept);
    }
}

} // namespace tandrel

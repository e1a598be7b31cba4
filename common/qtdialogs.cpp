#include "common/qtdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTranslator>

namespace tandrel {

namespace {
const int MinimumMessageWidth = 300;

bool isOwnerCandidate(const QWidget* w)
{
    if (!w || !w->isVisible() || w->isMinimized())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// Keeps the window that was active last, so that a box asked for while no window of the program is
// active (a job ending while the user is in another program) still knows its window.
class LastActiveWindow : public QObject {
public:
    static LastActiveWindow& instance()
    {
        static auto* tracker = new LastActiveWindow(qApp);
        return *tracker;
    }
    QWidget* window() const { return m_window; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && !qobject_cast<QMessageBox*>(w))
                m_window = w;
        }
        return false;
    }

private:
    explicit LastActiveWindow(QObject* parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }
    QPointer<QWidget> m_window;
};

// A message box that stands over its window once it has taken its final size, which it does only
// as it is shown.
class CentredMessageBox : public QMessageBox {
public:
    explicit CentredMessageBox(QWidget* owner)
        : QMessageBox(owner)
        , m_owner(owner)
    { }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            centreWindowOver(this, m_owner);
    }

private:
    QPointer<QWidget> m_owner;
};

} // namespace

void centreWindowOver(QWidget* window, const QWidget* owner)
{
    if (!window)
        return;
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    QRect frame(QPoint(0, 0), window->frameGeometry().size().expandedTo(window->size()));
    if (owner)
        frame.moveCenter(owner->frameGeometry().center());
    else if (screen)
        frame.moveCenter(screen->availableGeometry().center());
    if (screen) {
        const QRect work = screen->availableGeometry();
        frame.moveLeft(qBound(work.left(), frame.left(), qMax(work.left(), work.right() + 1 - frame.width())));
        frame.moveTop(qBound(work.top(), frame.top(), qMax(work.top(), work.bottom() + 1 - frame.height())));
    }
    window->move(frame.topLeft());
}

QtDialogs::QtDialogs()
{
    LastActiveWindow::instance();
}

QWidget* QtDialogs::owner()
{
    for (QWidget* w : { QApplication::activeModalWidget(), QApplication::activeWindow() }) {
        if (isOwnerCandidate(w))
            return w->window();
    }
    if (QWidget* last = LastActiveWindow::instance().window(); isOwnerCandidate(last))
        return last;
    // Nothing active yet (a box asked for while the first window is being shown): the window
    // shown, the first of them when there are several.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (isOwnerCandidate(w) && !qobject_cast<QMessageBox*>(w))
            return w;
    }
    return nullptr;
}
void useChineseInterface(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own texts (file dialogs, edit menus) from the system's translations, when installed.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

Dialogs::Answer QtDialogs::message(const QString& text, const QString& caption, Icon icon, Buttons buttons)
{
    return show(text, caption, icon, buttons, nullptr);
}

Dialogs::Answer QtDialogs::messageOnce(
    const QString& text, const QString& caption, Icon icon, Buttons buttons, bool& dontAskAgain)
{
    return show(text, caption, icon, buttons, &dontAskAgain);
}

Dialogs::Answer QtDialogs::show(
    const QString& text, const QString& caption, Icon icon, Buttons buttons, bool* dontAskAgain)
{
    CentredMessageBox box(owner());
    // The program's name where a box has no caption of its own, and the program's icon (set on the
    // application) rather than a generic one.
    box.setWindowTitle(caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption);
    box.setWindowIcon(QApplication::windowIcon());
    box.setText(text);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // The buttons speak the program's language whatever translations the system has.
    const struct {
        QMessageBox::StandardButton button;
        const char16_t* text;
    } captions[] = { { QMessageBox::Ok, u"确定" }, { QMessageBox::Cancel, u"取消" }, { QMessageBox::Yes, u"是" },
        { QMessageBox::No, u"否" } };
    for (const auto& c : captions) {
        if (QAbstractButton* b = box.button(c.button))
            b->setText(QString::fromUtf16(c.text));
    }
    // Wide enough for its title and buttons: a short text would otherwise make a box of 127 pixels.
    // Added last, as the box lays itself out anew when its icon or buttons change.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(MinimumMessageWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    if (dontAskAgain) {
        box.setCheckBox(new QCheckBox(QStringLiteral("不再提示")));
        *dontAskAgain = false;
    }
    const int chosen = box.exec();
    if (dontAskAgain && box.checkBox())
        *dontAskAgain = box.checkBox()->isChecked();
    switch (chosen) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QString QtDialogs::openFile(const QString& caption, const QString& filter, const QString& startFolder)
{
    return QFileDialog::getOpenFileName(owner(), caption, startFolder, filter);
}

QString QtDialogs::saveFile(
    const QString& caption, const QString& filter, const QString& startFolder, const QString& suggestedName)
{
    const QString start = suggestedName.isEmpty() ? startFolder : QDir(startFolder).filePath(suggestedName);
    return QFileDialog::getSaveFileName(owner(), caption, start, filter);
}

} // namespace tandrel

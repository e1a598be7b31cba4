#include "common/qtdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace tandrel {

namespace {
const int MinimumMessageWidth = 300;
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
    QMessageBox box(QApplication::activeWindow());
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
    switch (box.exec()) {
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
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, startFolder, filter);
}

QString QtDialogs::saveFile(
    const QString& caption, const QString& filter, const QString& startFolder, const QString& suggestedName)
{
    const QString start = suggestedName.isEmpty() ? startFolder : QDir(startFolder).filePath(suggestedName);
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, start, filter);
}

} // namespace tandrel

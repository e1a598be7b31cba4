/*
 * A frameless modal window for entering phrases one after another. start empties the memo and
 * centres and shows the window; save hands the memo's text to the saver the owner set; saved turns
 * the outcome into either a cleared memo ready for the next phrase or a message. An empty memo, or
 * no saver at all, is answered as Empty without calling any saver.
 */
#include "client/contacts/tform10.h"

#include "client/contacts/phrases.h"
#include "client/core/appcontext.h"
#include "client/core/storewriter.h"
#include "client/widgets/dialogkeys.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tandrel {

TForm10::TForm10(AppContext& context, HandOver&, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_context(context)
{
    setObjectName(QStringLiteral("TForm10"));
    setWindowTitle(QStringLiteral("添加短语"));
    // ApplicationModal blocks input to every other window of the application while this one is
    // shown.
    setWindowModality(Qt::ApplicationModal);
    // Without a frame of the desktop's, the window draws its own edge.
    setAttribute(Qt::WA_StyledBackground);
    // The selector matches the object name set above, so the border goes on the window itself and
    // not on its children.
    setStyleSheet(QStringLiteral("#TForm10{border:1px solid palette(dark);}"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("添加短语"), this));
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setAccessibleName(QStringLiteral("添加短语"));
    DBMemo1->setTabChangesFocus(true); // Tab moves on to the buttons
    v->addWidget(DBMemo1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btadd = new QPushButton(QStringLiteral("添加(&A)"), this);
    btadd->setObjectName(QStringLiteral("btadd"));
    LbSpeedButton1 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    LbSpeedButton1->setObjectName(QStringLiteral("LbSpeedButton1"));
    buttons->addWidget(btadd);
    buttons->addWidget(LbSpeedButton1);
    v->addLayout(buttons);
    resize(360, 220);
    connect(btadd, &QPushButton::clicked, this, &TForm10::save);
    connect(LbSpeedButton1, &QPushButton::clicked, this, &QWidget::close);
    // Enter writes a line break into the phrase; Ctrl+Enter adds it, Escape closes.
    dialogKeys(this, [this] { btadd->click(); });
}

void TForm10::start()
{
    DBMemo1->clear();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    DBMemo1->setFocus();
}

void TForm10::save()
{
    const QString text = DBMemo1->toPlainText();
    // No saver is answered the same as empty text, with the empty-text message.
    if (text.isEmpty() || !m_saver) {
        saved(Saved::Empty);
        return;
    }
    // The answer may come at once or later, when the write ends.
    m_saver(text, [this](Saved result) { saved(result); });
}

void TForm10::saved(Saved result)
{
    switch (result) {
    // The window stays open, empty and focused for the next phrase.
    case Saved::Yes:
        DBMemo1->clear();
        DBMemo1->setFocus();
        return;
    case Saved::Empty:
        m_context.dialogs().message(phrases::emptyMessage(), QString(), Dialogs::Icon::None);
        return;
    // Refused means the text was too long, so the too-long message is shown.
    case Saved::Refused:
        m_context.dialogs().message(phrases::tooLongMessage(), QString(), Dialogs::Icon::None);
        return;
    case Saved::Failed:
        StoreWriter::tellFailure(m_context.dialogs());
        return;
    }
}

} // namespace tandrel

/*
 * Registers the SMS feature's windows with the feature registry: the send, replies and records
 * windows with toolbar buttons and Ctrl+digit shortcuts, and the import window, shown modal
 * without a button. Each button's icon is drawn by featureTile on a coloured tile, through a
 * painter callback. The send window's text is written to the settings when the window is left and
 * read back into it after a login.
 */
#include "client/sms/smsfeature.h"

#include "client/core/appcontext.h"
#include "client/sms/messagetext.h"
#include "client/sms/tform3.h"
#include "client/sms/tform6.h"
#include "client/sms/tform8.h"
#include "client/sms/tform9.h"
#include "client/widgets/featureregistry.h"

#include <QPainter>
#include <QPainterPath>

namespace tandrel::sms {
namespace {

// The settings section and key that keep the send window's text between runs.
const QString LastTextSection = QStringLiteral("config");
const QString LastTextKey = QStringLiteral("lasttxt");

QIcon sendIcon(int size)
{
    return featureTile(
        QColor(0x2f, 0x80, 0xed),
        [](QPainter& p) {
            QPainterPath bubble;
            // The bubble is a rounded rectangle plus a triangular tail below it; simplified()
            // merges the two into one outline, so the seam between them is not stroked.
            bubble.addRoundedRect(QRectF(18, 22, 64, 44), 12, 12);
            bubble.moveTo(34, 66);
            bubble.lineTo(28, 80);
            bubble.lineTo(48, 66);
            p.drawPath(bubble.simplified());
            p.drawLine(32, 38, 68, 38);
            p.drawLine(32, 50, 58, 50);
        },
        size);
}

QIcon recordsIcon(int size)
{
    return featureTile(
        QColor(0x9b, 0x51, 0xe0),
        [](QPainter& p) {
            // Three list rows, each a dot at x 26 and a line from x 38 to 76.
            for (int y : { 30, 50, 70 }) {
                p.drawPoint(QPointF(26, y));
                p.drawLine(38, y, 76, y);
            }
        },
        size);
}

QIcon repliesIcon(int size)
{
    return featureTile(
        QColor(0x29, 0x80, 0xb9),
        [](QPainter& p) {
            p.drawRect(QRectF(18, 28, 64, 44));
            // The envelope's flap, from both top corners down to a point at the middle.
            p.drawPolyline(QPolygonF({ QPointF(18, 28), QPointF(50, 54), QPointF(82, 28) }));
        },
        size);
}

QKeySequence ctrl(int digit)
{
    // Key_0 to Key_9 are consecutive, so a digit 0 to 9 maps to its key; ctrl(6) gives Ctrl+6.
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + digit)));
}

} // namespace

void registerWindows(FeatureRegistry& registry)
{
    FeatureWindow send;
    send.id = QStringLiteral("sms");
    send.order = 30;
    send.feature = Feature::Sms;
    send.create = [](AppContext& context, HandOver& handover) { return new TForm3(context, handover); };
    send.button = FeatureButton { QStringLiteral("Image30"), QStringLiteral("短信群发"), sendIcon, 10, ctrl(1) };
    // The text being written outlives the run: kept when the user asks to leave, back after a login.
    send.loggedIn = [](QWidget* window, AppContext& context) {
        // The cast relies on window being the TForm3 that create made.
        static_cast<TForm3*>(window)->setMessageText(
            lastTextForDisplay(context.settings().read(LastTextSection, LastTextKey)));
    };
    send.leaving = [](QWidget* window, AppContext& context) {
        context.settings().write(
            LastTextSection, LastTextKey, lastTextForStorage(static_cast<TForm3*>(window)->messageText()));
    };
    registry.add(send);

    FeatureWindow replies;
    replies.id = QStringLiteral("replies");
    replies.order = 50;
    replies.feature = Feature::Replies;
    replies.create = [](AppContext& context, HandOver& handover) { return new TForm6(context, handover); };
    replies.button = FeatureButton { QStringLiteral("Image25"), QStringLiteral("回复短信"), repliesIcon, 80, ctrl(8) };
    registry.add(replies);

    FeatureWindow records;
    records.id = QStringLiteral("records");
    records.order = 80;
    records.feature = Feature::Records;
    records.create = [](AppContext& context, HandOver& handover) { return new TForm8(context, handover); };
    records.button = FeatureButton { QStringLiteral("Image27"), QStringLiteral("发送记录"), recordsIcon, 60, ctrl(6) };
    registry.add(records);

    FeatureWindow import;
    import.id = QStringLiteral("import");
    import.order = 90;
    import.feature = Feature::Import;
    import.shown = FeatureWindow::Shown::Modal;
    import.create = [](AppContext & context, HandOver & handover) { return new TForm9(context, handover);
};
registry.add(import);
} // namespace tandrel::sms

} // namespace tandrel::sms

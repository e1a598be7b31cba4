/*
 * Registers the contacts feature's three windows with the feature registry: the phrase library and
 * the address book, each with a button description, a drawn icon and a Ctrl+digit shortcut, and
 * the add-phrase window, which gets no button and is shown modally. Each entry's create function
 * builds its window from the app context and the hand-over object.
 */
#include "client/contacts/contactsfeature.h"

#include "client/contacts/tform10.h"
#include "client/contacts/tform4.h"
#include "client/contacts/tform5.h"
#include "client/widgets/featureregistry.h"

#include <QPainter>

namespace tandrel::contacts {
namespace {

QIcon addressBookIcon(int size)
{
    // Both icons use featureTile; only the tile colour and the strokes drawn by the lambda differ.
    return featureTile(
        QColor(0xf2, 0x99, 0x4a),
        [](QPainter& p) {
            p.drawEllipse(QPointF(50, 36), 13, 13);
            // Qt measures arc angles in sixteenths of a degree, so 0 to 180 * 16 draws the upper
            // half of the rectangle's ellipse, from 0 to 180 degrees.
            p.drawArc(QRectF(24, 56, 52, 44), 0, 180 * 16);
        },
        size);
}

QIcon phrasesIcon(int size)
{
    return featureTile(
        QColor(0x16, 0xa0, 0x85),
        [](QPainter& p) {
            p.drawRoundedRect(QRectF(26, 16, 48, 66), 5, 5);
            p.drawLine(36, 34, 64, 34);
            p.drawLine(36, 48, 64, 48);
            p.drawLine(36, 62, 54, 62);
        },
        size);
}

} // namespace

void registerWindows(FeatureRegistry& registry)
{
    FeatureWindow phrases;
    phrases.id = QStringLiteral("phrases");
    phrases.order = 40;
    phrases.feature = Feature::Phrases;
    phrases.create = [](AppContext& context, HandOver& handover) { return new TForm5(context, handover); };
    phrases.button = FeatureButton { QStringLiteral("Image26"), QStringLiteral("短语库"), phrasesIcon, 70,
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_7)) };
    registry.add(phrases);

    FeatureWindow addressBook;
    addressBook.id = QStringLiteral("addressbook");
    addressBook.order = 70;
    addressBook.feature = Feature::AddressBook;
    addressBook.create = [](AppContext& context, HandOver& handover) { return new TForm4(context, handover); };
    addressBook.button = FeatureButton { QStringLiteral("Image28"), QStringLiteral("通讯录"), addressBookIcon, 50,
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_5)) };
    registry.add(addressBook);

    FeatureWindow addPhrase;
    addPhrase.id = QStringLiteral("addphrase");
    addPhrase.order = 100;
    addPhrase.feature = Feature::AddPhrase;
    // Only this window is marked Modal; the other two keep the default mode and have buttons,
    // while this one has none.
    addPhrase.shown = FeatureWindow::Shown::Modal;
    addPhrase.create = [](AppContext& context, HandOver& handover) { return new TForm10(context, handover); };
    registry.add(addPhrase);
}

} // namespace tandrel::contacts

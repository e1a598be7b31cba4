/*
 * Registers the fax feature's two windows: the sending window, which gets a button with a drawn
 * icon and the shortcut Ctrl+3, and the progress window, which gets no button and is shown
 * centred.
 */
#include "client/fax/faxfeature.h"

#include "client/fax/tf_fax.h"
#include "client/fax/tfax_log.h"
#include "client/widgets/featureregistry.h"

#include <QPainter>

namespace tandrel::fax {
namespace {

QIcon icon(int size)
{
    return featureTile(
        QColor(0x56, 0x6a, 0x7e),
        [](QPainter& p) {
            p.drawRect(QRectF(32, 18, 36, 22));
            p.drawRoundedRect(QRectF(18, 40, 64, 30), 6, 6);
            p.drawRect(QRectF(32, 60, 36, 22));
            p.drawLine(40, 70, 60, 70);
        },
        size);
}

} // namespace

void registerWindows(FeatureRegistry& registry)
{
    FeatureWindow fax;
    fax.id = QStringLiteral("fax");
    fax.order = 120;
    fax.feature = Feature::Fax;
    fax.create = [](AppContext& context, HandOver& handover) { return new Tf_fax(context, handover); };
    // The button is built from an object name, a caption, the icon function itself (called with
    // the size wanted), a number and the Ctrl+3 shortcut.
    fax.button = FeatureButton { QStringLiteral("Image29"), QStringLiteral("传真发送"), icon, 30,
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_3)) };
    registry.add(fax);

    // Unlike the sending window, this entry sets no button.
    FeatureWindow progress;
    progress.id = QStringLiteral("faxprogress");
    progress.order = 130;
    progress.feature = Feature::FaxProgress;
    progress.shown = FeatureWindow::Shown::Centred;
    progress.create = [](AppContext& context, HandOver& handover) { return new TFAX_log(context, handover); };
    registry.add(progress);
}

} // namespace tandrel::fax

/*
 * Registers the voice feature's two windows with the feature registry. The voice window gets a
 * toolbar button, a drawn icon and a Ctrl+4 shortcut. The call progress window is shown centred
 * and has no button set here.
 */
#include "client/voice/voicefeature.h"

#include "client/voice/tform12.h"
#include "client/voice/tform13.h"
#include "client/widgets/featureregistry.h"

#include <QPainter>

namespace tandrel::voice {
namespace {

// Draws a green tile at the asked size. The glyph is a rounded capsule, an arc under it, a stem
// and a base line. The arc's angles are in sixteenths of a degree, so 180*16 to 180*16 draws the
// lower half of the ellipse.
QIcon icon(int size)
{
    return featureTile(
        QColor(0x27, 0xae, 0x60),
        [](QPainter& p) {
            p.drawRoundedRect(QRectF(40, 16, 20, 40), 10, 10);
            p.drawArc(QRectF(28, 30, 44, 38), 180 * 16, 180 * 16);
            p.drawLine(50, 68, 50, 82);
            p.drawLine(38, 82, 62, 82);
        },
        size);
}

} // namespace

void registerWindows(FeatureRegistry& registry)
{
    FeatureWindow voice;
    voice.id = QStringLiteral("voice");
    voice.order = 140;
    voice.feature = Feature::Voice;
    voice.create = [](AppContext& context, HandOver& handover) { return new TForm12(context, handover); };
    voice.button = FeatureButton { QStringLiteral("Image59"), QStringLiteral("语音服务"), icon, 40,
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_4)) };
    registry.add(voice);

    FeatureWindow progress;
    progress.id = QStringLiteral("callprogress");
    progress.order = 150;
    progress.feature = Feature::CallProgress;
    progress.shown = FeatureWindow::Shown::Centred;
    progress.create = [](AppContext& context, HandOver& handover) { return new TForm13(context, handover); };
    registry.add(progress);
}

} // namespace tandrel::voice

// Sending a voice task from the voice window.
#include "client/core/appcontext.h"
#include "client/sms/numberlistwidget.h"
#include "client/voice/tform12.h"
#include "client/voice/voicetask.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tandrel {

void TForm12::LbSpeedButton2Click()
{
    numbers->finishCount();
    const VoiceCheck check = checkVoiceTask(numbers->count(), mode->text(), v_txt->toPlainText(), v_file->text());
    if (!check.ok()) {
        m_context.dialogs().info(check.message);
        if (check.focus == VoiceCheck::Focus::List)
            v_no->setFocus();
        else if (check.focus == VoiceCheck::Focus::Text)
            v_txt->setFocus();
        return;
    }
}

} // namespace tandrel

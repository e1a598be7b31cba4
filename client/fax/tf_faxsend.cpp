// Sending a fax from the fax window.
#include "client/core/appcontext.h"
#include "client/fax/faxtask.h"
#include "client/fax/tf_fax.h"
#include "client/sms/numberlistwidget.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tandrel {

void Tf_fax::LbSpeedButton3Click()
{
    numbers->finishCount();
    const FaxCheck check = checkFax(numbers->text(), numbers->count(), Edit4->text(),
        m_context.account().decimal(AccountState::Money), select_faxfile->text());
    if (!check.ok()) {
        m_context.dialogs().info(check.message);
        if (check.focus == FaxCheck::Focus::List)
            faxno->setFocus();
        else if (check.focus == FaxCheck::Focus::Document)
            select_faxfile->setFocus();
        return;
    }
}

} // namespace tandrel

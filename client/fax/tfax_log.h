#pragma once
// The fax progress window "发送进度/状态": the progress view over the fax log page and the table
// faxlog, opened from the fax records with a task number and its count of numbers.
#include "client/widgets/progressview.h"

namespace tandrel {

class AppContext;
class HandOver;

class TFAX_log : public ProgressView {
    Q_OBJECT
public:
    TFAX_log(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
};

} // namespace tandrel

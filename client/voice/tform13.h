#pragma once
// The call progress window "任务呼出进度": the progress view over the voice log page and the
// table vlog, opened from the voice records with a task number and its count of numbers.
#include "client/widgets/progressview.h"

namespace tandrel {

class AppContext;
class HandOver;

class TForm13 : public ProgressView {
    Q_OBJECT
public:
    TForm13(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
};

} // namespace tandrel

#pragma once
// The file dialogs' filters as the windows write them: pairs of description and pattern separated
// by "|", turned into the form the dialogs take.
#include <QString>

namespace tandrel {

// "文本文件.txt|*.txt|所有文件.*|*.*" -> "文本文件.txt (*.txt);;所有文件.* (*.*)".
QString fileTypeFilter(const QString& pairs);

} // namespace tandrel

#pragma once
// The phrase library's statements over `mbsms` (every value bound): the user's own phrases and
// the shared ones of "guest", newest first. No widgets.
#include "client/widgets/recordgridmodel.h"

#include <QSqlDatabase>
#include <QString>

namespace tandrel::phrases {

// The list's one column.
QList<GridColumn> columns();

// The 100 newest phrases, own and shared.
RecordQuery topQuery(const QString& uid);
// Every phrase (group 0) or those filed directly in a group, newest first.
RecordQuery groupQuery(const QString& uid, qint64 group);
// Phrases holding the keyword, from every group, newest first.
RecordQuery searchQuery(const QString& uid, const QString& keyword);
// The user's own phrases, after a group was deleted.
RecordQuery ownQuery(const QString& uid);

enum class AddResult { Added, Empty, TooLong, Failed };
// Longest phrase kept.
constexpr int kMaxLength = 200;
QString emptyMessage(); // "内容不能为空！字数在 200个字符以内！"
QString tooLongMessage(); // "字数在 200个字符以内！"

// Empty or TooLong for a text that is not kept; Added for one that may be.
AddResult check(const QString& msg);
AddResult add(QSqlDatabase db, const QString& uid, qint64 group, const QString& msg);
bool remove(QSqlDatabase db, qint64 id);
// Deletes the user's own phrases filed directly in a group; shared ones stay.
bool removeGroupPhrases(QSqlDatabase db, const QString& uid, qint64 group);

} // namespace tandrel::phrases

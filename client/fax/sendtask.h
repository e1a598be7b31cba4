#pragma once
// What the fax and voice task submissions share: the number string sent to the service, the
// reading of the document or recording that goes with a task, and the record lists by date.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariantList>

namespace tandrel {

// The number list as one string: every line feed becomes ",", every space and carriage return
// goes. Numbers and fax extensions thus arrive as one comma-separated string.
QString numberString(const QString& listText);

// Reads a whole file to upload. False with a message for the user when it cannot be read.
bool readUpload(const QString& path, QByteArray* bytes, QString* message);

// The message for a task the service accepted whose record could not be stored: the user keeps
// the task number, which the progress page asks about.
QString unrecordedTaskMessage(const QString& taskNumber);

// A file-type filter written as pairs of description and pattern separated by "|", as the file
// dialogs take it: "文本文件.txt (*.txt);;所有文件.* (*.*)".
QString dialogFilter(const QString& pairs);

// A record listing of one user between two days (both included), newest first.
struct DatedListing {
    QString statement;
    QVariantList values;
};

} // namespace tandrel

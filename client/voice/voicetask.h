#pragma once
// A voice task: the service calls a list of numbers and plays a text spoken by speech synthesis
// or an uploaded recording. The checks before sending, the judging of the service's reply, the
// record in vlist and the record listing by date.
#include "client/tasks/sendtask.h"
#include "common/clock.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tandrel {

class Database;

// The mode value: "1" for either synthesis choice, "3" for a recording.
QString voiceMode(bool recording);
bool isRecordingMode(const QString& mode);

// The text as the window keeps it: line feeds and carriage returns removed.
QString normaliseVoiceText(const QString& text);

// A refusal before anything is sent.
struct VoiceCheck {
    enum class Focus { None, List, Text };
    QString message;
    Focus focus = Focus::None;
    bool ok() const { return message.isEmpty(); }
};
// No numbers; a spoken text shorter than 5 GBK bytes (a Chinese character counts 2); a recording
// mode without a recording. The caption of every one is "提示".
VoiceCheck checkVoiceTask(int count, const QString& mode, const QString& text, const QString& recordingPath);

// Shown before a recording is read and sent.
QString recordingUploadNotice();
// The text sent with a recording.
QString recordingText();

// The service's reply to SendVoice, compared as received ("-03", "-01", "-09"), then any reply
// of 3 characters or fewer once trimmed; a longer one is the task number.
struct VoiceReply {
    bool accepted = false;
    QString taskNumber;
    QString message; // "任务发送成功！任务号：..." or the refusal
    QString caption;
};
VoiceReply judgeVoiceReply(const QString& reply);

// One voice task record.
struct VoiceRecord {
    QString uid;
    QString taskNumber;
    QString mode;
    QString count;
    QString numbers; // the comma-joined number string
    QString text; // the text field's content, also in recording mode
    QString recordingPath; // its file name part is stored
};
bool storeVoiceTask(
    Database& database, const VoiceRecord& record, QString* error = nullptr, Clock& clock = Clock::system());
// The record's row in the spool, its state `tag`.
SpoolEntry voiceTaskEntry(const VoiceRecord& record, const QString& tag, const QDateTime& at);

// The records of a user between two days, newest first: vid, snum, fcount, vfile, tag, intime.
DatedListing voiceRecords(const QString& uid, const QDate& from, const QDate& to);
// The grid's titles and fields, and the export's ("编号", "数量", "语音文件", "状态", "时间" over
// seven formatted columns up to "g").
QStringList voiceRecordTitles();
QStringList voiceRecordFields();
QStringList voiceExportTitles();

} // namespace tandrel

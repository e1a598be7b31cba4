#pragma once
// The outgoing MMS: the rules of its text, its kind and its title, and the checks that Submit makes
// before anything is sent, in their order, with the message and the field to focus for each.
#include <QByteArray>
#include <QString>

namespace tandrel {

enum class MmsKind { Picture, Text };

// The title's initial hint, refused as a title.
extern const char* const kMmsTitleHint;
// Pictures above this many bytes are refused.
constexpr qint64 kMmsPictureLimit = 100000;

// "500" for a picture message, "1000" for a text-only message.
int mmsTextLimit(MmsKind kind);
// The text without line feeds and carriage returns.
QString normaliseMmsText(const QString& text);
// The number string sent and stored: the list trimmed, line feeds turned into ",", spaces and
// carriage returns removed.
QString mmsNumberString(const QString& listText);
// The number list after a successful send: the numbers that went out are removed, numbers added
// while the call ran stay. A list changed otherwise meanwhile is left as it is.
QString listAfterSending(const QString& current, const QString& sent);
// The file name part of whatever the picture path holds.
QString mmsFileName(const QString& picturePath);

// The page's values when Submit is clicked.
struct MmsForm {
    MmsKind kind = MmsKind::Picture;
    QString numbers; // the list's text
    int count = 0; // its count as shown
    QString title;
    QString text; // normalised
    int textLength = 0; // as shown
    QString picturePath;
    double balance = 0;
    double price = 0; // MMS unit price
};

// What Submit sends, once the checks passed.
struct MmsSubmission {
    QString mobno; // trimmed number string
    QString title; // trimmed
    QString content; // trimmed text
    QByteArray bytes; // the picture; empty for a text-only message
    QString fileName; // file name part of the picture path, also for a text-only message
    int count = 0;
    double cost = 0; // count x price
};

struct MmsCheck {
    enum class Field { None, Numbers, Title, Text, Picture };
    bool ok = false;
    QString message; // shown with the caption "提示"
    Field focus = Field::None;
    MmsSubmission submission; // when ok
};

// The checks of Submit in their order: numbers, title, text length, balance, picture (read here,
// at most one byte over the limit). The first that fails decides.
MmsCheck checkMms(const MmsForm& form);

} // namespace tandrel

namespace tandrel {

// The open dialogs' filters as pairs of description and pattern separated by "|".
extern const char* const kMmsNumberFileFilter; // "txt|*.txt|text|*.text|所有文件|*.*"
extern const char* const kMmsPictureFilter; // "GIF|*.gif|jpg|*.jpg|JPEG|*.jpeg|PNG|*.png|BMP|*.bmp|所有文件|*.*"
// The picture dialog's filter: "图片文件" with every picture format of kMmsPictureFilter first (the
// one the dialog opens with), then its entries one by one.
QString mmsPictureDialogFilter();

} // namespace tandrel

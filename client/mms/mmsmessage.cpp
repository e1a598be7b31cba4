#include "client/mms/mmsmessage.h"

#include "common/text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtMath>

namespace tandrel {

const char* const kMmsTitleHint = "建议写您的 姓名 或 单位名称";

int mmsTextLimit(MmsKind kind)
{
    return kind == MmsKind::Picture ? 500 : 1000;
}

QString normaliseMmsText(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('\n'));
    out.remove(QLatin1Char('\r'));
    return out;
}

QString mmsNumberString(const QString& listText)
{
    QString out = trimmed(listText);
    out.replace(QLatin1Char('\n'), QLatin1Char(','));
    out.remove(QLatin1Char(' '));
    out.remove(QLatin1Char('\r'));
    return trimmed(out);
}

QString listAfterSending(const QString& current, const QString& sent)
{
    if (!current.startsWith(sent))
        return current;
    QString rest = current.mid(sent.size());
    if (rest.isEmpty() || sent.isEmpty() || sent.endsWith(QLatin1Char('\n')))
        return rest;
    // The sent list's last line must have ended there, not have been typed on.
    if (!rest.startsWith(QLatin1Char('\n')))
        return current;
    return rest.mid(1);
}

QString mmsFileName(const QString& picturePath)
{
    // The field may hold a path written with either separator.
    QString path = picturePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(path).fileName();
}

MmsCheck checkMms(const MmsForm& form)
{
    MmsCheck check;
    auto refuse = [&](const char* message, MmsCheck::Field focus) {
        check.message = QString::fromUtf8(message);
        check.focus = focus;
        return check;
    };
    if (form.numbers.isEmpty() && form.count <= 0)
        return refuse("接收彩信的手机号码为空。", MmsCheck::Field::Numbers);
    if (form.title.isEmpty() || form.title == QString::fromUtf8(kMmsTitleHint))
        return refuse("请填写好彩信标题。", MmsCheck::Field::Title);
    if (form.textLength > mmsTextLimit(form.kind))
        return refuse("内容超过长度。", MmsCheck::Field::Text);
    // Prices and balances have at most four decimals: compared in ten-thousandths, a cost equal to
    // the balance is never taken for more than it by a rounding error.
    const double cost = form.count * form.price;
    if (qRound64(cost * 10000) > qRound64(form.balance * 10000))
        return refuse("您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。", MmsCheck::Field::None);

    MmsSubmission& s = check.submission;
    s.mobno = mmsNumberString(form.numbers);
    s.title = trimmed(form.title);
    s.content = trimmed(form.text);
    s.fileName = mmsFileName(form.picturePath);
    s.count = form.count;
    s.cost = cost;
    if (form.kind == MmsKind::Picture) {
        if (form.picturePath.isEmpty())
            return refuse("没有选择彩信图片文件", MmsCheck::Field::Picture);
        QFile file(form.picturePath);
        if (!file.open(QIODevice::ReadOnly)) {
            check.message = QStringLiteral("无法读取彩信图片文件：%1").arg(form.picturePath);
            check.focus = MmsCheck::Field::Picture;
            return check;
        }
        // One byte over the limit is enough to refuse; a large file is never read whole.
        s.bytes = file.read(kMmsPictureLimit + 1);
        if (file.error() != QFileDevice::NoError) {
            check.message = QStringLiteral("无法读取彩信图片文件：%1").arg(form.picturePath);
            check.focus = MmsCheck::Field::Picture;
            return check;
        }
        if (s.bytes.size() > kMmsPictureLimit)
            return refuse("彩信图片太大，建议在50K之内。", MmsCheck::Field::Picture);
    }
    check.ok = true;
    return check;
}

} // namespace tandrel

namespace tandrel {

const char* const kMmsNumberFileFilter = "txt|*.txt|text|*.text|所有文件|*.*";
const char* const kMmsPictureFilter = "GIF|*.gif|jpg|*.jpg|JPEG|*.jpeg|PNG|*.png|BMP|*.bmp|所有文件|*.*";

QString mmsPictureDialogFilter()
{
    // First every format the service takes at once, so that the sample folder shows all of its
    // pictures; then each format alone and every file, as the dialog always offered them.
    const QStringList parts = QString::fromUtf8(kMmsPictureFilter).split(QLatin1Char('|'));
    QStringList patterns;
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i + 1] != QLatin1String("*.*"))
            patterns << parts[i + 1];
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    }
    filters.prepend(QStringLiteral("图片文件 (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    return filters.join(QStringLiteral(";;"));
}

} // namespace tandrel

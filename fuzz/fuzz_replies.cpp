// The replies page's answer, as the service may send it: any bytes, read as they arrive. The
// pieces the answer comes in change nothing (read whole, or a few bytes at a time, the same replies
// come out); every reply carries a time in the store's form and no "^" in place of a space.
#include "client/sms/replies.h"

#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace tandrel;

namespace {

struct Read {
    std::vector<replies::Reply> replies;
    bool nothing = false;
    int skipped = 0;
};

Read read(QByteArrayView bytes, qsizetype piece)
{
    static const QDateTime arrived(QDate(2024, 5, 6), QTime(7, 8, 9));
    Read out;
    replies::AnswerReader reader(arrived, QString(), [&](replies::Reply&& r) { out.replies.push_back(std::move(r)); });
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.feed(bytes.sliced(at, qMin(piece, bytes.size() - at)));
    reader.finish();
    out.nothing = reader.nothing();
    out.skipped = reader.skipped();
    return out;
}

bool same(const replies::Reply& a, const replies::Reply& b)
{
    return a.mobno == b.mobno && a.msg == b.msg && a.msp == b.msp && a.intime == b.intime;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = 1 + data[0] % 7;
    const QByteArrayView answer(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const Read whole = read(answer, qMax<qsizetype>(1, answer.size()));
    const Read pieces = read(answer, piece);
    if (whole.nothing != pieces.nothing || whole.skipped != pieces.skipped
        || whole.replies.size() != pieces.replies.size())
        __builtin_trap(); // the pieces changed what was read
    for (size_t i = 0; i < whole.replies.size(); ++i) {
        const replies::Reply& r = whole.replies[i];
        if (!same(r, pieces.replies[i]))
            __builtin_trap();
        if (QDateTime::fromString(r.intime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isNull())
            __builtin_trap(); // a time the store cannot read
        for (const QString* field : { &r.mobno, &r.msg, &r.msp })
            if (field->contains(QLatin1Char('^')))
                __builtin_trap(); // a space left as "^"
    }
    if (whole.nothing && (!whole.replies.empty() || whole.skipped))
        __builtin_trap(); // "nothing to fetch" with replies
    return 0;
}

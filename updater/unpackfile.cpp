#include "updater/unpackfile.h"

#include "common/inifile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>
#include <zlib.h>

namespace tandrel::updater {
namespace {

constexpr qsizetype kPiece = 64 * 1024;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Inflates the whole stream; false when it is broken, cut short or larger than maxBytes.
bool inflateFile(QFile& in, qint64 maxBytes, QByteArray& out, QString* error)
{
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        return fail(error, QStringLiteral("inflateInit failed"));
    QByteArray input;
    int rc = Z_OK;
    bool needInput = true; // false while inflate still holds output for a full piece
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && needInput) {
            input = in.read(kPiece);
            if (input.isEmpty())
                break; // the stream ends before its end mark
            zs.next_in = reinterpret_cast<Bytef*>(input.data());
            zs.avail_in = uInt(input.size());
        }
        const qsizetype before = out.size();
        out.resize(before + kPiece);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        zs.avail_out = uInt(kPiece);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(before + (kPiece - qsizetype(zs.avail_out)));
        needInput = zs.avail_out != 0;
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && zs.avail_in == 0)) {
            inflateEnd(&zs);
            return fail(error, QStringLiteral("broken zlib stream"));
        }
        if (out.size() > maxBytes) {
            inflateEnd(&zs);
            return fail(error, QStringLiteral("unpacks to more than %1 bytes").arg(maxBytes));
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return fail(error, QStringLiteral("zlib stream cut short"));
    return true;
}

struct ScratchGuard {
    QString path;
    ~ScratchGuard() { QFile::remove(path); }
};

} // namespace

bool UnpackFile(const QString& path, const QString& scratchFile, qint64 maxBytes, QString* error)
{
    ScratchGuard guard { scratchFile };
    QByteArray data;
    {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("cannot open %1").arg(path));
        if (!inflateFile(in, maxBytes, data, error))
            return false;
    }
    if (data.size() < 4)
        return fail(error, QStringLiteral("no trailer"));
    qint32 trailerLength = 0;
    std::memcpy(&trailerLength, data.constData() + data.size() - 4, 4);
    trailerLength = qFromLittleEndian(trailerLength);
    if (trailerLength < 0 || trailerLength > data.size() - 4)
        return fail(error, QStringLiteral("trailer length beyond the data"));
    const qsizetype contentEnd = data.size() - 4 - trailerLength;
    {
        QFile scratch(scratchFile);
        if (!scratch.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || scratch.write(data.constData() + contentEnd, trailerLength) != trailerLength)
            return fail(error, QStringLiteral("cannot write %1").arg(scratchFile));
    }
    IniFile trailer;
    trailer.load(scratchFile);
    qint64 fileSize = data.size(); // no "filesize": the whole data, as the format has always read
    if (trailer.contains(QStringLiteral("file1"), QStringLiteral("filesize"))) {
        bool ok = false;
        fileSize = trailer.value(QStringLiteral("file1"), QStringLiteral("filesize")).trimmed().toLongLong(&ok);
        // 0 is an empty file: reading it as "the whole data" would turn an empty file into its trailer.
        if (!ok || fileSize < 0)
            return fail(error, QStringLiteral("filesize is not a number"));
        if (fileSize > contentEnd)
            return fail(error, QStringLiteral("filesize beyond the content"));
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data.constData(), fileSize) != fileSize || !out.commit())
        return fail(error, QStringLiteral("cannot replace %1").arg(path));
    return true;
}

} // namespace tandrel::updater

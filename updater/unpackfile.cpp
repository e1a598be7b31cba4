#include "updater/unpackfile.h"

#include "common/inifile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace tandrel::updater {
namespace {

constexpr qsizetype kPiece = 256 * 1024; // read and inflate in pieces of this size
constexpr qsizetype kKeep = 64 * 1024; // held back for the trailer (and its length) at the end

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Inflates the whole stream into `out`, all but the last kKeep bytes, which end up in `tail`.
// total: the whole inflated size. False when the stream is broken, cut short, larger than maxBytes
// or cannot be written.
bool inflateInto(QFile& in, QFile& out, qint64 maxBytes, QByteArray& tail, qint64& total, QString* error)
{
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        return fail(error, QStringLiteral("inflateInit failed"));
    QByteArray input(kPiece, Qt::Uninitialized);
    QByteArray piece(kPiece, Qt::Uninitialized);
    tail.reserve(kKeep + kPiece);
    total = 0;
    int rc = Z_OK;
    bool needInput = true; // false while inflate still holds output for a full piece
    QString problem;
    while (rc != Z_STREAM_END && problem.isEmpty()) {
        if (zs.avail_in == 0 && needInput) {
            const qint64 n = in.read(input.data(), kPiece);
            if (n <= 0)
                break; // the stream ends before its end mark
            zs.next_in = reinterpret_cast<Bytef*>(input.data());
            zs.avail_in = uInt(n);
        }
        zs.next_out = reinterpret_cast<Bytef*>(piece.data());
        zs.avail_out = uInt(kPiece);
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = kPiece - qsizetype(zs.avail_out);
        needInput = zs.avail_out != 0;
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && zs.avail_in == 0)) {
            problem = QStringLiteral("broken zlib stream");
            break;
        }
        total += produced;
        if (total > maxBytes) {
            problem = QStringLiteral("unpacks to more than %1 bytes").arg(maxBytes);
            break;
        }
        // Write all but the last kKeep bytes seen so far: what the held-back piece no longer needs
        // to keep, then the front of the new piece; the piece's end becomes the held-back piece.
        const qsizetype excess = tail.size() + produced - kKeep;
        if (excess > 0) {
            const qsizetype fromTail = qMin(excess, tail.size());
            const qsizetype fromPiece = excess - fromTail;
            if ((fromTail > 0 && out.write(tail.constData(), fromTail) != fromTail)
                || (fromPiece > 0 && out.write(piece.constData(), fromPiece) != fromPiece)) {
                problem = QStringLiteral("cannot write the unpacked file");
                break;
            }
            tail.remove(0, fromTail);
            tail.append(piece.constData() + fromPiece, produced - fromPiece);
        } else {
            tail.append(piece.constData(), produced);
        }
    }
    inflateEnd(&zs);
    if (!problem.isEmpty())
        return fail(error, problem);
    if (rc != Z_STREAM_END)
        return fail(error, QStringLiteral("zlib stream cut short"));
    return true;
}

struct ScratchGuard {
    QString path;
    ~ScratchGuard() { QFile::remove(path); }
};

} // namespace

bool UnpackFile(
    const QString& path, const QString& scratchFile, qint64 maxBytes, QString* error, const QString& destination)
{
    ScratchGuard guard { scratchFile };
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot open %1").arg(path));
    const QString target = destination.isEmpty() ? path : destination;
    // A new file beside the target, put in its place by a rename once it is whole.
    QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/unpack-XXXXXX"));
    if (!out.open())
        return fail(error, QStringLiteral("cannot write beside %1").arg(target));
    QByteArray tail;
    qint64 total = 0;
    if (!inflateInto(in, out, maxBytes, tail, total, error))
        return false;
    in.close();
    const qint64 written = total - tail.size();
    if (total < 4)
        return fail(error, QStringLiteral("no trailer"));
    qint32 trailerLength = 0;
    std::memcpy(&trailerLength, tail.constData() + tail.size() - 4, 4);
    trailerLength = qFromLittleEndian(trailerLength);
    if (trailerLength < 0 || trailerLength > total - 4)
        return fail(error, QStringLiteral("trailer length beyond the data"));
    const qint64 contentEnd = total - 4 - trailerLength;
    // The trailer: from the held-back piece, or (a long one) partly read back from the new file.
    QByteArray trailer;
    if (contentEnd < written) {
        if (!out.seek(contentEnd))
            return fail(error, QStringLiteral("cannot read back the trailer"));
        trailer = out.read(written - contentEnd);
        if (trailer.size() != written - contentEnd || !out.seek(written))
            return fail(error, QStringLiteral("cannot read back the trailer"));
        trailer.append(tail.constData(), tail.size() - 4);
    } else {
        trailer = QByteArray(tail.constData() + (contentEnd - written), trailerLength);
    }
    {
        // A new file: whatever has the name (a link included) goes first, and a name taken again
        // in between fails the open instead of being written through.
        QFile::remove(scratchFile);
        QFile scratch(scratchFile);
        if (!scratch.open(QIODevice::WriteOnly | QIODevice::NewOnly) || scratch.write(trailer) != trailer.size())
            return fail(error, QStringLiteral("cannot write %1").arg(scratchFile));
    }
    IniFile ini;
    ini.load(scratchFile);
    qint64 fileSize = total; // no "filesize": the whole data, as the format has always read
    if (ini.contains(QStringLiteral("file1"), QStringLiteral("filesize"))) {
        bool ok = false;
        fileSize = ini.value(QStringLiteral("file1"), QStringLiteral("filesize")).trimmed().toLongLong(&ok);
        // 0 is an empty file: reading it as "the whole data" would turn an empty file into its trailer.
        if (!ok || fileSize < 0)
            return fail(error, QStringLiteral("filesize is not a number"));
        if (fileSize > contentEnd)
            return fail(error, QStringLiteral("filesize beyond the content"));
    }
    // Cut to the recorded size, or add what of the held-back piece belongs to the file.
    bool ok = true;
    if (fileSize <= written)
        ok = out.resize(fileSize);
    else
        ok = out.write(tail.constData(), fileSize - written) == fileSize - written;
    ok = ok && out.flush();
    out.close();
    if (!ok || out.error() != QFileDevice::NoError
        || std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(error, QStringLiteral("cannot replace %1").arg(target));
    out.setAutoRemove(false);
    return true;
}

} // namespace tandrel::updater

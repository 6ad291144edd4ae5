/*
 * Compresses and decompresses whole zlib streams in memory. Each zlib failure ends in Fail, which
 * raises Exception with the step and zlib's return code.
 */
#include "data/zlib_stream.h"

#include "platform/exception.h"

#include <zlib.h>

namespace {

[[noreturn]] void Fail(const char* What, int Code) {
    throw Exception(QStringLiteral("Sıkıştırılmış belge verisi bozuk veya sıkıştırılmamış (%1: %2)")
                        .arg(QString::fromLatin1(What))
                        .arg(Code));
}

} // namespace

QByteArray ZlibCompress(const QByteArray& Data) {
    // compressBound gives the worst-case size, so a single compress2 call always has room.
    uLongf size = compressBound(uLong(Data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(Data.constData()), uLong(Data.size()),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        Fail("compress", rc);
    // Shrinks the buffer to the size compress2 reports.
    out.resize(qsizetype(size));
    return out;
}

QByteArray ZlibDecompress(const QByteArray& Data) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        Fail("inflateInit", Z_STREAM_ERROR);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    stream.avail_in = uInt(Data.size());
    QByteArray out;
    char block[16384];
    int rc = Z_OK;
    // Inflates through a 16 KiB block, appending what each pass produced, until zlib returns
    // anything but Z_OK.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END)
            out.append(block, qsizetype(sizeof block - stream.avail_out));
        else if (rc == Z_BUF_ERROR && stream.avail_in == 0)
            rc = Z_DATA_ERROR; // the stream ended before its end
    }
    // The inflate state is freed before any throw.
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        Fail("inflate", rc);
    return out;
}

/*
 * Tells picture formats apart by their leading bytes and writes a picture's bytes to a file,
 * rewriting the front of metafiles and bitmaps first.
 */
#include "workbook/model/xls_blip.h"

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "workbook/core/xls_error.h"

#include <QtEndian>

namespace {

// Eight 0xFF bytes, then the type byte, then 0xFF.
bool IsMetafileMarker(const QByteArray& Head, char Type) {
    return Head.size() >= 10 && Head.left(8) == QByteArray(8, char(0xFF)) && Head[8] == Type &&
           uint8_t(Head[9]) == 0xFF;
}

} // namespace

int DetectBLIPType(const QByteArray& Head) {
    if (IsMetafileMarker(Head, 2))
        return blipEMF;
    if (IsMetafileMarker(Head, 3))
        return blipWMF;
    if (Head.mid(1, 3) == "PNG")
        return blipPNG;
    if (Head.mid(6, 4) == "JFIF")
        return blipJPEG;
    if (Head.left(2) == "BM")
        return blipDIB;
    return blipUnknown;
}

void SaveBLIPToFile(const QByteArray& Data, const QString& AFileName, int BLIPType) {
    QByteArray bytes = Data;
    if (BLIPType == blipEMF || BLIPType == blipWMF) {
        constexpr int MetafileStart = 52;
        if (bytes.size() < MetafileStart)
            throw EXLSError(EXLS_INVALIDDRAWING);
        const char gzipHeader[10] = {'\x1F', '\x8B', '\x08', 0, 0, 0, 0, 0, 0, '\x0B'};
        // Drops the first 52 bytes, then overwrites the first 10 of the rest with the gzip header,
        // so the file starts as gzip data.
        bytes = bytes.mid(MetafileStart);
        bytes.replace(0, std::min<qsizetype>(10, bytes.size()), QByteArray(gzipHeader, 10));
    } else if (BLIPType == blipDIB && bytes.size() >= 14) {
        // Fills in the BMP file header: the total size at offset 2, and 54 as the pixel-data
        // offset at offset 10.
        qToLittleEndian<uint32_t>(uint32_t(bytes.size()), bytes.data() + 2);
        qToLittleEndian<uint32_t>(54, bytes.data() + 10);
    }
    SaveFileAtomic(AFileName, bytes);
}

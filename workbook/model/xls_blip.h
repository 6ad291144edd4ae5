#pragma once

#include <QByteArray>
#include <QString>

// Picture kind codes of the drawing layer.
enum TBLIPKind {
    blipUnknown = 0,
    blipEMF = 2,
    blipWMF = 3,
    blipPICT = 4,
    blipJPEG = 5,
    blipPNG = 6,
    blipDIB = 7
};

// The picture kind from the first 10 bytes of picture data; 0 when unknown.
int DetectBLIPType(const QByteArray& Head);
// Writes picture data as a file: metafiles in their compressed form, bitmaps with a completed file header.
void SaveBLIPToFile(const QByteArray& Data, const QString& AFileName, int BLIPType);

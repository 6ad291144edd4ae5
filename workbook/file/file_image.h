#pragma once

#include "workbook/core/large_block.h"

#include <QByteArray>
#include <QFile>
#include <cstddef>

// A file's bytes read whole into memory of the program's own, for a reader that jumps about in them.
// A mapping of the file would save the copy, but a file cut short by another process while it is
// mapped ends the program with SIGBUS; a copy can only come out short, which the reader reports as a
// damaged file. A large file goes into a large block (see TLargeBlock).
class TFileImage {
public:
    // Reads File from its start to its end as it stands; a read error ends the image where it
    // happened.
    explicit TFileImage(QFile& File);
    TFileImage(const TFileImage&) = delete;
    TFileImage& operator=(const TFileImage&) = delete;

    const char* Data() const { return FData; }
    qint64 Size() const { return FSize; }

private:
    QByteArray FBytes;  // a small file
    TLargeBlock FLarge; // a large one
    const char* FData = "";
    qint64 FSize = 0;
};

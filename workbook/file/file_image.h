#pragma once

#include <QByteArray>
#include <QFile>
#include <cstddef>

// A file's bytes read whole into memory of the program's own, for a reader that jumps about in them.
// A mapping of the file would save the copy, but a file cut short by another process while it is
// mapped ends the program with SIGBUS; a copy can only come out short, which the reader reports as a
// damaged file. A large file goes into memory that is faulted in with one call instead of page by page.
class TFileImage {
public:
    // Reads File from its start to its end as it stands; a read error ends the image where it
    // happened.
    explicit TFileImage(QFile& File);
    ~TFileImage();
    TFileImage(const TFileImage&) = delete;
    TFileImage& operator=(const TFileImage&) = delete;

    const char* Data() const { return FData; }
    qint64 Size() const { return FSize; }

private:
    QByteArray FBytes;       // a small file
    void* FMapped = nullptr; // a large one
    size_t FMappedSize = 0;
    const char* FData = "";
    qint64 FSize = 0;
};

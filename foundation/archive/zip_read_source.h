#pragma once

#include <QString>
#include <zip.h>

// Opens an archive for reading through a window of its bytes read with pread: entries read one after
// another come from memory, without the seek and read calls per entry of libzip's own file source.
// Null with AError set (libzip's code) when it cannot be opened.
zip_t* OpenZipForReading(const QString& AZipFile, int* AError);

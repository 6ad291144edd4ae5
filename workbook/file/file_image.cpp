#include "workbook/file/file_image.h"

#include "workbook/core/read_fully.h"

namespace {

// Below this the C library's heap serves better: it hands the memory of the last file read over to the
// next without faulting it in again, which for blocks this large it no longer does.
constexpr qint64 MappedFrom = qint64(8) << 20;

} // namespace

TFileImage::TFileImage(QFile& File) {
    const qint64 size = File.size();
    if (size < MappedFrom) {
        FBytes = File.readAll();
        FData = FBytes.constData();
        FSize = FBytes.size();
        return;
    }
    FLarge = TLargeBlock(size_t(size));
    FData = FLarge.Data();
    // A file that shrank since its size was taken gives fewer bytes, one that grew no more.
    FSize = ReadFully(File, FLarge.Data(), size);
}

// Feeds arbitrary bytes to the workbook reader: it must either fill the workbook or raise an error,
// never crash, hang or read outside the input. The first byte picks the reading options and whether
// the rest is a whole compound file or the bytes of its "Workbook" stream, which is where most of
// the reader's parsing is.
#include "workbook/cfb/cfile.h"
#include "workbook/core/xls_value.h"
#include "workbook/file/xls_file.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

QByteArray WrapInCompoundFile(const QByteArray& Stream) {
    TCFile file(cfCreateNewInMemory);
    file.Root()->AddNewStream("Workbook")->WriteBytes(Stream);
    file.Root()->Commit();
    QBuffer image;
    image.open(QIODevice::ReadWrite);
    file.SaveLockBytesToStream(image);
    return image.data();
}

// Reads what the load left behind, so that a damaged model shows up under the sanitizers. Values are
// read as they are, not through the number formats, which are not the reader's.
void Walk(TWorkbook& Workbook) {
    size_t total = 0;
    for (int s = 0; s < Workbook.Sheets().Count(); ++s) {
        TCells& cells = Workbook.Sheets()[s].Cells();
        for (int i = 0; i < cells.Count() && i < 256; ++i) {
            const TCell* cell = cells.CellByIndex(i);
            const QVariant& value = cell->Value();
            total += VarIsStr(value) ? size_t(VarToWide(value).size()) : size_t(XlsVarToFloat(value) != 0);
            total += size_t(cell->Formula().size() + cell->Hyperlink().size() + cell->RichFormat().size());
            total += size_t(cell->FontName().size());
        }
    }
    volatile size_t sink = total;
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        QByteArray image = (mode & 1) ? rest : WrapInCompoundFile(rest);
        QBuffer buffer(&image);
        buffer.open(QIODevice::ReadOnly);
        TXLSFile file;
        file.ReaderOptions = TReaderOptions{bool(mode & 2),  bool(mode & 4),  bool(mode & 8),
                                            bool(mode & 16), bool(mode & 32), bool(mode & 64)};
        file.OpenStream(&buffer);
        Walk(file.Workbook());
    } catch (const std::exception&) {
    }
    return 0;
}

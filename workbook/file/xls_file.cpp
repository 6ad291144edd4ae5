/*
 * Opens and saves workbooks by building a fresh reader or writer for each call that works on this
 * object's workbook and link table. A reader gets the progress handler and a clear callback that
 * empties both and the from-file flag before it reads; a writer gets the object itself. An empty
 * password chooses the plain save.
 */
#include "workbook/file/xls_file.h"

#include "platform/codepage.h"
#include "platform/format_settings.h"
#include "workbook/file/xls_reader.h"
#include "workbook/file/xls_writer.h"
#include "workbook/formula/xls_link_table.h"

TXLSFile::TXLSFile()
    : FWorkbook(std::make_unique<TWorkbook>(1)), FLinkTable(std::make_unique<TXLSLinkTable>()) {
    SetCodePage(SystemCodePage());
    const QChar separator = FormatSettings().ListSeparator;
    // A missing separator, or one above 0xFF such as U+061B, falls back to ','.
    SetListSeparator(separator.isNull() || separator.unicode() > 0xFF ? QChar(',') : separator);
}

TXLSFile::~TXLSFile() = default;

void TXLSFile::Clear() {
    FWorkbook->Clear();
    FLinkTable->Clear();
    FDataFromFile = false;
}

namespace {

std::unique_ptr<TXLSReader> NewReader(TXLSFile& AFile) {
    auto reader = std::make_unique<TXLSReader>(AFile.Workbook(), AFile.LinkTable());
    reader->OnProgress = AFile.OnProgress;
    // ReadFromFile calls this before reading, so a read that throws leaves the flag false; the
    // reference holds only while the reader lives, within one call.
    reader->OnClear = [&AFile] { AFile.Clear(); };
    return reader;
}

std::unique_ptr<TXLSWriter> NewWriter(TXLSFile& AFile) {
    auto writer = std::make_unique<TXLSWriter>(&AFile);
    writer->OnProgress = AFile.OnProgress;
    return writer;
}

} // namespace

void TXLSFile::OpenProtectedFile(const QString& AFileName, const QString& APassword) {
    NewReader(*this)->ReadFromFile(AFileName, APassword, ReaderOptions);
    FDataFromFile = true;
}

void TXLSFile::OpenProtectedStream(QIODevice* AStream, const QString& APassword) {
    NewReader(*this)->ReadFromStream(AStream, APassword, ReaderOptions);
    FDataFromFile = true;
}

void TXLSFile::SaveAsProtected(const QString& AFileName, const QString& APassword) {
    auto writer = NewWriter(*this);
    if (APassword.isEmpty())
        writer->SaveAs(AFileName);
    else
        writer->SaveAsProtected(AFileName, APassword);
}

void TXLSFile::SaveToStreamProtected(QIODevice& AStream, const QString& APassword) {
    auto writer = NewWriter(*this);
    if (APassword.isEmpty())
        writer->SaveToStream(AStream);
    else
        writer->SaveToStreamProtected(AStream, APassword);
}

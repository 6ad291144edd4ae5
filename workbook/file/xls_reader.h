#pragma once

#include "workbook/core/xls_base.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TWorkbook;
class TXLSLinkTable;

// Fills a workbook from an Excel 97-2003 file: the BIFF8 records of its "Workbook" stream, one
// handler per record id. One reader serves one load.
class TXLSReader {
public:
    // The link table is the workbook's; the reader fills it and clears its local data at the end.
    TXLSReader(TWorkbook& AWorkbook, TXLSLinkTable& ALinkTable);
    ~TXLSReader();
    TXLSReader(const TXLSReader&) = delete;
    TXLSReader& operator=(const TXLSReader&) = delete;

    // Clears the workbook (OnClear), reads and post-processes. Damaged input raises the library's
    // errors; what was read before stays in the workbook.
    void ReadFromFile(const QString& AFileName, const QString& APassword, const TReaderOptions& AOptions);
    // A null stream does nothing at all (the workbook is not cleared).
    void ReadFromStream(QIODevice* AStream, const QString& APassword, const TReaderOptions& AOptions);

    // 8 for a compound file with a "Workbook" stream, else 0.
    static uint8_t GetFileVersion(const QString& AFileName);
    static int32_t GetFileProtectionMethod(const QString& AFileName);

    // Called with position / size of the workbook stream after every record.
    TProgressEvent OnProgress;
    // Empties the target at the start of a load; by default the workbook and the link table.
    std::function<void()> OnClear;

private:
    class TImpl;
    TWorkbook& FWorkbook;
    TXLSLinkTable& FLinkTable;
};

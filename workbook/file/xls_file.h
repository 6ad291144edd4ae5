#pragma once

#include "workbook/core/xls_base.h"
#include "workbook/model/xls_workbook.h"

#include <QChar>
#include <QIODevice>
#include <QString>
#include <memory>

// The one object a program opens and saves workbooks through: it owns the workbook, the reading
// options and the progress event, and sets the workbook's own code page and list separator.
class TXLSLinkTable;

class TXLSFile : public TObject {
public:
    TXLSFile();
    ~TXLSFile() override;
    TXLSFile(const TXLSFile&) = delete;
    TXLSFile& operator=(const TXLSFile&) = delete;

    TWorkbook& Workbook() const { return *FWorkbook; }
    // The workbook's supporting documents, sheet references and defined names.
    TXLSLinkTable& LinkTable() const { return *FLinkTable; }
    bool DataFromFile() const { return FDataFromFile; }
    int CodePage() const { return FWorkbook->TextSettings().CodePage; }
    void SetCodePage(int Value) { FWorkbook->TextSettings().CodePage = Value; }
    QChar ListSeparator() const { return FWorkbook->TextSettings().ListSeparator; }
    void SetListSeparator(QChar Value) { FWorkbook->TextSettings().ListSeparator = Value; }

    void OpenFile(const QString& AFileName) { OpenProtectedFile(AFileName, QString()); }
    void OpenProtectedFile(const QString& AFileName, const QString& APassword);
    // A null stream leaves the workbook as it is.
    void OpenStream(QIODevice* AStream) { OpenProtectedStream(AStream, QString()); }
    void OpenProtectedStream(QIODevice* AStream, const QString& APassword);

    void SaveAs(const QString& AFileName) { SaveAsProtected(AFileName, QString()); }
    void SaveAsProtected(const QString& AFileName, const QString& APassword);
    void SaveToStream(QIODevice& AStream) { SaveToStreamProtected(AStream, QString()); }
    void SaveToStreamProtected(QIODevice& AStream, const QString& APassword);

    // An empty workbook without sheets.
    void Clear();

    TProgressEvent OnProgress;
    TReaderOptions ReaderOptions{true, true, true, true, false, true};

private:
    std::unique_ptr<TWorkbook> FWorkbook;
    std::unique_ptr<TXLSLinkTable> FLinkTable;
    bool FDataFromFile = false;
};

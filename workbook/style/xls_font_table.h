#pragma once

#include "workbook/style/virtual_data_table.h"
#include "workbook/style/xls_format.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

constexpr int FontNameUnits = 100;

// One font of a workbook. Two fonts are one table entry exactly when their packed images are equal.
struct TFontData {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TXLFontUnderlineStyle UnderlineStyle = xlFontUnderlineNone;
    TXLFontSSStyle SSStyle = xlFontSSNone;
    TXLColorIndex ColorIndex = 57;
    uint16_t Height = 10; // points
    std::array<char16_t, FontNameUnits> Name{};
};

TFontData DefaultFontData();
QByteArray PackFontData(const TFontData& Data);
TFontData UnpackFontData(const QByteArray& Image);

QString FontNameOf(const TFontData& Data);
void SetFontName(TFontData& Data, const QString& Name);

// The FONT record body and back; parsing starts from the default font.
QByteArray BuildFontRecord(const TFontData& Data);
TFontData ParseFontRecord(const QByteArray& Body);

// The workbook's de-duplicating font table. Editing: LoadFontToBuffer, change the working record,
// SaveChangedBuffer, keep the returned index.
class TVirtualFontTable {
public:
    TVirtualFontTable();

    void Clear();
    TFontData& ClearBuffer();
    int Count() const { return FDataTable.Count(); }
    TFontData Font(int Index) const { return UnpackFontData(FDataTable.Items(Index)); }
    TFontData& LoadFontToBuffer(int AIndex);
    TFontData& FontData() { return FFontData; }
    int SaveChangedBuffer();
    int SaveChangedBufferWithDuplicates();

private:
    TVirtualDataTable FDataTable;
    TFontData FFontData;
    QByteArray FBuffer;
};

#pragma once

#include "workbook/style/virtual_data_table.h"
#include "workbook/style/xls_format.h"

#include <QByteArray>
#include <QHash>
#include <array>
#include <cstdint>

// One cell format of a workbook; equal packed images are one table entry.
struct TXFData {
    uint16_t FontIndex = 0;
    uint16_t FormatIndex = 0;
    TCellHAlignment HAlign = xlHAlignGeneral;
    TCellVAlignment VAlign = xlVAlignBottom;
    uint8_t Rotation = 0;
    bool Wrap = false;
    TXLPattern FillPattern = xlPatternNone;
    TXLColorIndex FgColor = 57;
    TXLColorIndex BgColor = 58;
    bool Merge = false;
    uint8_t Indent = 0;
    TXLColorIndex LeftBorderColor = 58, RightBorderColor = 58, TopBorderColor = 58, BottomBorderColor = 58;
    TXLBorderStyle LeftBorderStyle = bsNone, RightBorderStyle = bsNone, TopBorderStyle = bsNone,
                   BottomBorderStyle = bsNone;
    bool StyleXF = false;
    bool Locked = true;
};

QByteArray PackXFData(const TXFData& Data);
TXFData UnpackXFData(const QByteArray& Image);

// The 20-byte XF record body and back.
QByteArray BuildXFRecord(const TXFData& Data);
TXFData ParseXFRecord(const QByteArray& Body);
// A format the reader may treat as no format at all.
bool IsPlainXF(const TXFData& Data);

// The edge fields of a format, by border index (xlBorderAll has none).
TXLColorIndex* XFBorderColor(TXFData& Data, TCellBorderIndex Edge);
TXLBorderStyle* XFBorderStyle(TXFData& Data, TCellBorderIndex Edge);

// The workbook's de-duplicating cell-format table; entry 0 starts as the default format.
class TVirtualXFTable {
public:
    TVirtualXFTable();

    void Clear();
    TXFData& ClearBuffer();
    int Count() const { return FDataTable.Count(); }
    TXFData XF(int Index) const { return UnpackXFData(FDataTable.Items(Index)); }
    TXFData& LoadXFToBuffer(int AIndex);
    TXFData& XFData() { return FXFData; }
    int SaveChangedBuffer();
    int SaveChangedBufferWithDuplicates();
    // Finds the default format again after the table was replaced (a file read). When it is not there,
    // it is added by the first item that asks for it, not before: a book saved unchanged keeps the
    // formats it was read with.
    void UpdateDefaultIndex();
    int DefaultIndex() {
        if (FDefaultIndex < 0)
            FDefaultIndex = FDataTable.AddItem(FDefaultBuffer);
        return FDefaultIndex;
    }

    // The index a field change gave before, by old index, field and value. Entries never change once
    // added, so a result holds until the table (or the font table below it) is cleared.
    bool RecallChange(uint64_t Key, int& Index) const {
        // A few recent changes without a look at the hash: a sheet filled cell by cell asks for the
        // same few again and again.
        const TRecent& recent = FRecent[RecentSlot(Key)];
        if (recent.Key == Key && Key != 0) {
            Index = recent.Index;
            return true;
        }
        return RecallChangeSlow(Key, Index);
    }
    void RememberChange(uint64_t Key, int Index) {
        FChanges.insert(Key, Index);
        FRecent[RecentSlot(Key)] = {Key, Index};
    }
    void ForgetChanges() {
        FChanges.clear();
        FRecent = {};
    }

private:
    struct TRecent {
        uint64_t Key = 0;
        int Index = 0;
    };
    static constexpr int RecentBits = 5;
    static size_t RecentSlot(uint64_t Key) {
        return size_t((Key * 0x9E3779B97F4A7C15u) >> (64 - RecentBits));
    }
    bool RecallChangeSlow(uint64_t Key, int& Index) const;

    mutable std::array<TRecent, size_t(1) << RecentBits> FRecent{};
    QHash<uint64_t, int> FChanges;
    TVirtualDataTable FDataTable;
    TXFData FXFData;
    QByteArray FDefaultBuffer;
    QByteArray FBuffer;
    int FDefaultIndex = 0;
};

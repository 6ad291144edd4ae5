#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// One record of the older column-layout file: 492 bytes per column, short strings in the system ANSI
// code page, little-endian numbers. Only read: such files are converted to the ini-style layout.
struct TQzGridFile {
    static constexpr int RecordSize = 492;

    QString TitleFontName;
    uint16_t TitleFontSize = 0;
    uint8_t TitleFontStyle = 0; // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    uint32_t TitleFontColor = 0;
    uint32_t TitleColor = 0;
    QString TitleCaption;
    QString ColumnFontName;
    uint16_t ColumnFontSize = 0;
    uint32_t ColumnFontColor = 0;
    uint8_t ColumnFontStyle = 0;
    uint32_t ColumnColor = 0;
    int32_t ColumnWidth = 0;
    bool ColumnVisible = true;
    QString ColumnFieldName;
    bool ReadOnly = false;
    uint8_t ButtonStyle = 0; // 0 automatic, 1 ellipsis, 2 none

    // The record at the start of Bytes; nothing when fewer than RecordSize bytes are left.
    static std::optional<TQzGridFile> Read(const QByteArray& Bytes, int Offset);
};

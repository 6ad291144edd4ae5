#pragma once

#include "workbook/cfb/cfb_entry.h"

#include <QIODevice>
#include <vector>

// Writes a tree of entries as a compound file with 512-byte sectors: streams under 4096 bytes go to
// the mini stream, and the sector table grows extra table sectors when it needs more than 109.
class TCfbWriter {
public:
    // Returns false when the device refused a write.
    static bool Write(const TCfbEntry& root, QIODevice& out);

private:
    struct TDirItem {
        const TCfbEntry* Entry = nullptr;
        uint32_t Left = cfb::NoStream, Right = cfb::NoStream, Child = cfb::NoStream;
        bool Black = true;
        uint32_t Start = cfb::EndOfChain;
        uint32_t Size = 0;
    };

    explicit TCfbWriter(const TCfbEntry& root);
    void AddChildren(uint32_t parent);
    uint32_t BuildTree(const std::vector<uint32_t>& sorted, int lo, int hi, int depth,
                       std::vector<int>& depths);
    void Layout();
    QByteArray HeaderBytes() const;
    QByteArray DirectoryBytes() const;
    QByteArray DifatBytes() const;
    bool WriteTable(QIODevice& out, const std::vector<uint32_t>& table, uint32_t sectors) const;
    bool Emit(QIODevice& out) const;
    uint32_t Allocate(uint32_t sectors);

    std::vector<TDirItem> FItems;
    std::vector<uint32_t> FMiniStreams; // items kept in the mini stream, in mini stream order
    std::vector<uint32_t> FBigStreams;  // items with sectors of their own, in file order
    std::vector<uint32_t> FFat;
    std::vector<uint32_t> FMiniFat;
    std::vector<uint32_t> FFatSectors;
    uint32_t FMiniStreamSectors = 0, FNextSector = 0;
    uint32_t FDirStart = 0, FDirSectors = 0;
    uint32_t FMiniFatStart = cfb::EndOfChain, FMiniFatSectors = 0;
    uint32_t FDifatStart = cfb::EndOfChain, FDifatSectors = 0;
};

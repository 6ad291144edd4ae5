#pragma once

#include "workbook/core/grow_array.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Sector numbers with a meaning of their own in the allocation tables.
namespace cfb {
constexpr uint32_t MaxRegSect = 0xFFFFFFFA;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t NoStream = 0xFFFFFFFF;
constexpr uint32_t MiniStreamCutoff = 4096;
constexpr int HeaderSize = 512;
constexpr int DirEntrySize = 128;
constexpr int MaxNameLength = 31;
constexpr uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
} // namespace cfb

// The sectors of a stream in order. A million cells take tens of thousands of them: held in a medium or
// large block, not in heap pages a fresh process faults in one by one.
using TSectorChain = TGrowArray<uint32_t>;

// Where the bytes of a stream read from its file as it is read lie: its regular sectors in order.
class TCfbStreamSource {
public:
    // Fills Count bytes from the file's offset Offset; returns the bytes that were there.
    using TReadAt = std::function<qint64(qint64 Offset, char* Dest, qint64 Count)>;
    TCfbStreamSource(TReadAt AReadAt, TSectorChain AChain, int ASectorShift, qint64 ASize)
        : FReadAt(std::move(AReadAt)), FChain(std::move(AChain)), FSectorShift(ASectorShift), FSize(ASize) {}
    qint64 Size() const { return FSize; }
    // Up to Count bytes from APosition of the stream, fewer at its end; what a file cut short no longer
    // holds reads as zeros.
    qint64 Read(qint64 APosition, char* Dest, qint64 Count) const;

private:
    TReadAt FReadAt;
    TSectorChain FChain;
    int FSectorShift;
    qint64 FSize;
};

// One storage or stream of a compound file, held wholly in memory, or a stream read from its file as
// it is read.
struct TCfbEntry {
    QString Name;
    bool IsStorage = false;
    QByteArray Data;                                // stream contents
    std::shared_ptr<const TCfbStreamSource> Source; // a stream read on demand: Data stays empty
    QByteArray Clsid;                               // 16 bytes or empty
    std::vector<std::unique_ptr<TCfbEntry>> Children;

    TCfbEntry* FindChild(const QString& name) const;
    TCfbEntry* AddChild(const QString& name, bool isStorage);
};

// The order of siblings in a directory tree: shorter names first, then by upper-cased UTF-16 units.
int CompareCfbNames(const QString& a, const QString& b);

// Whether a name can be stored: 1..31 UTF-16 units, none of / \ : !
bool ValidCfbName(const QString& name);

#pragma once

#include "platform/exception.h"
#include "workbook/cfb/cfb_entry.h"
#include "workbook/core/grow_array.h"

#include <QFile>
#include <QIODevice>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// A compound file that cannot be read. InStream tells that the structure was sound but a stream's
// own sectors were not.
class ECfbFormatError : public Exception {
public:
    ECfbFormatError(const QString& message, bool inStream) : Exception(message), InStream(inStream) {}
    bool InStream;
};

// Reads a whole compound file image (512- or 4096-byte sectors) into a tree of entries. Every table
// and chain is checked against the image, and a sector may belong to one chain only, so that damaged
// input ends in ECfbFormatError instead of loops or reads past the buffer.
class TCfbReader {
public:
    static std::unique_ptr<TCfbEntry> Read(const char* data, qint64 size);
    // Reads a random-access device; streams are read straight into their buffers.
    static std::unique_ptr<TCfbEntry> Read(QIODevice& device);
    // A file opened for reading only is read by its handle.
    static std::unique_ptr<TCfbEntry> Read(QFile& file);
    // The same, but streams of onDemandFrom bytes and more are left in the file with their sectors
    // known (TCfbEntry::Source), to be read as they are read: file must stay open while they are.
    static std::unique_ptr<TCfbEntry> ReadOnDemand(QFile& file, qint64 onDemandFrom);

private:
    // Fills count bytes from offset; returns the bytes that were there.
    using TSource = std::function<qint64(qint64 offset, char* dest, qint64 count)>;

    TCfbReader(TSource source, qint64 size) : FSource(std::move(source)), FSize(size) {}
    std::unique_ptr<TCfbEntry> ReadAll();

    struct TDirEntry {
        QString Name;
        uint8_t Type = 0;
        uint32_t Left = 0, Right = 0, Child = 0, Start = 0;
        uint64_t Size = 0;
        QByteArray Clsid;
    };

    void ReadHeader();
    void ReadFat();
    void ReadDirectory();
    void ReadMiniStream();
    TDirEntry DirEntry(uint32_t id) const;
    void FillStorage(TCfbEntry& storage, uint32_t firstChild, int depth);
    QByteArray StreamData(const TDirEntry& entry);
    // The sectors of a stream of regular sectors, checked.
    TSectorChain StreamChain(const TDirEntry& entry);

    // Follows a chain of regular sectors; count < 0 follows it to its end.
    TSectorChain Chain(uint32_t start, qint64 count, bool inStream);
    std::vector<uint32_t> MiniChain(uint32_t start, qint64 count);
    QByteArray ChainBytes(std::span<const uint32_t> chain, qint64 size) const;
    // The first size bytes of the chain's sectors into dest (zeros where the file is cut short).
    void CopyChain(std::span<const uint32_t> chain, qint64 size, char* dest) const;
    void CopyAt(qint64 offset, char* dest, qint64 count) const;
    qint64 SectorOffset(uint32_t sector) const { return (qint64(sector) + 1) << FSectorShift; }

    TSource FSource;
    qint64 FSize;
    qint64 FOnDemandFrom = -1; // streams of this size and more are read on demand; -1: none
    int FSectorShift = 9;
    int FMiniSectorShift = 6;
    bool FVersion4 = false;
    uint32_t FSectorCount = 0;
    char FHeaderDifat[109 * 4] = {};
    uint32_t FNumFat = 0, FFirstDir = 0, FFirstMiniFat = 0, FFirstDifat = 0;
    TGrowArray<uint32_t> FFat;
    std::vector<uint32_t> FMiniFat;
    std::vector<bool> FUsed;     // regular sectors already taken by a chain
    std::vector<bool> FMiniUsed; // mini sectors already taken
    std::vector<bool> FVisited;  // directory entries already placed in the tree
    QByteArray FDirectory;
    QByteArray FMiniStream;
};

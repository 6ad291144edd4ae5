#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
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

// One storage or stream of a compound file, held wholly in memory.
struct TCfbEntry {
    QString Name;
    bool IsStorage = false;
    QByteArray Data;  // stream contents
    QByteArray Clsid; // 16 bytes or empty
    std::vector<std::unique_ptr<TCfbEntry>> Children;

    TCfbEntry* FindChild(const QString& name) const;
    TCfbEntry* AddChild(const QString& name, bool isStorage);
};

// The order of siblings in a directory tree: shorter names first, then by upper-cased UTF-16 units.
int CompareCfbNames(const QString& a, const QString& b);

// Whether a name can be stored: 1..31 UTF-16 units, none of / \ : !
bool ValidCfbName(const QString& name);

#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

// Version information of a program file. Windows programs (PE) carry it as a version resource; our own
// ELF executables carry the same string items in the section ".qzversion", written by the build.
class TFileVersionInfo {
public:
    using TVersionParts = std::array<uint16_t, 4>; // major, minor, release, build

    // Fixed part (VS_FIXEDFILEINFO); HasFixedInfo is false when the resource carries none (always for ELF).
    bool HasFixedInfo = false;
    TVersionParts FileVersion{};
    TVersionParts ProductVersion{};
    uint32_t FileFlagsMask = 0;
    uint32_t FileFlags = 0;
    uint32_t FileOS = 0;
    uint32_t FileType = 0;
    uint32_t FileSubtype = 0;

    // The translation whose string table was read (language id and code page, e.g. 0x0409 and 1200).
    uint16_t Language = 0;
    uint16_t CodePage = 0;

    // String items of that translation in file order (CompanyName, FileVersion, ProductVersion, ...).
    QList<std::pair<QString, QString>> Items;

    // The value of an item, looked up ignoring case as Windows does; empty when absent.
    QString Value(const QString& name) const;
    bool Contains(const QString& name) const;
    // "1.2.3.4" of the fixed part.
    static QString PartsText(const TVersionParts& parts);

    // Reads a PE or ELF file; nullopt when the file is unreadable, of another kind, damaged or carries no
    // version information.
    static std::optional<TFileVersionInfo> Read(const QString& path);
    static std::optional<TFileVersionInfo> FromBytes(QByteArrayView data);
};

// The named string item of a program file's version information, trimmed; "" when the file or item is
// absent.
QString ReadVersionString(const QString& path, const QString& itemName);

enum class TExeFormat { Unknown, Pe, Elf };

// Kind of a program image from its headers (bounds-checked; a bare "MZ" is not enough for Pe).
TExeFormat ExeFormatOf(QByteArrayView data);
// The same for a file, reading only its headers.
TExeFormat ExeFormatOfFile(const QString& path);

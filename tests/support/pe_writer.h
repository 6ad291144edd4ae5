#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

// Writes small but well-formed Windows programs (PE32 or PE32+) carrying a version resource, for tests and
// stand-in setup programs. The code section holds only "xor eax, eax; ret".
class TPeWriter {
public:
    using TItems = QList<std::pair<QString, QString>>;
    struct TStringTable {
        uint16_t Language = 0x0409;
        uint16_t CodePage = 1200;
        TItems Items;
    };

    TPeWriter() = default;
    // One table (US English, UTF-16) with the given items; file and product version from the dotted text.
    TPeWriter(const QString& version, const TItems& items);

    std::array<uint16_t, 4> FileVersion{1, 0, 0, 0};
    std::array<uint16_t, 4> ProductVersion{1, 0, 0, 0};
    QList<TStringTable> Tables;
    // The VarFileInfo translation; by default the first table's, none when there is no table.
    std::optional<std::pair<uint16_t, uint16_t>> Translation;
    bool WriteTranslation = true;
    bool WithVersion = true; // false: a program without any resource
    bool Pe32Plus = false;

    // The VS_VERSIONINFO block alone.
    QByteArray VersionResource() const;
    QByteArray Build() const;
    // Writes the program to a file, creating its folder; returns the path.
    QString WriteTo(const QString& path) const;

    static std::array<uint16_t, 4> ParseVersion(const QString& dotted);
};

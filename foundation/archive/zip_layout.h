#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// Where each entry of a zip file lies, read from the central directory and the local headers. A zip
// whose entries share bytes (a "zip bomb" that makes many large files of one small stream) is told by it
// before anything is unpacked.
class TZipLayout {
public:
    struct TEntry {
        quint64 Start = 0; // the local header
        quint64 End = 0;   // past the compressed data
        QString Name;
    };

    // The entries of the file, or nullopt when its directory cannot be read (libzip then says why).
    static std::optional<TZipLayout> Read(const QString& AZipFile);
    const std::vector<TEntry>& Entries() const { return FEntries; }
    // The first two entries whose bytes overlap, by name; nullopt when none do.
    std::optional<std::pair<QString, QString>> Overlap() const;

private:
    std::vector<TEntry> FEntries;
};

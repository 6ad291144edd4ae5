#pragma once

#include <QString>

// The program's standard folders by kind, each with a trailing separator:
// 0 program folder, 1 its parent (the base folder), 2 COMMONDATA, 3 Utils, 4 Utils/Voices, 5 Setup,
// the last four under the base folder.
struct TRecFolder {
    QString Get(int AKind) const;
    // The same for a given program folder; Get uses the running executable's folder.
    static QString ForProgramFolder(const QString& AProgramFolder, int AKind);
};

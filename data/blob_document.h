#pragma once

#include <QString>

// Names of documents kept in blob fields.

// The base name of a stored document's name (after its last "/" or "\", without NUL characters), safe to
// put into a path of our own; raises Exception when nothing usable is left ("", "." or "..").
QString DocumentBaseName(const QString& StoredName);

// What DOSYAADI keeps for a stored file: its name without folder, cut to its first 71 characters and its
// extension when longer than 75; a picture converted to JPEG keeps its name with ".jpg".
QString DocumentStoredName(const QString& FileName, bool ConvertedToJpeg);

#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Opening a document with the desktop's default program for its type, as the freedesktop.org rules find
// it: the MIME type's default application in the mimeapps.list files (user's configuration first), then
// defaults.list, then the type's parent types; the program is the application's desktop entry's Exec line
// with the file put in. A document is never run itself, whatever it holds.

struct TDesktopCommand {
    QString Program;
    QStringList Arguments;
};

// The command that opens the file with its type's default program; nothing when there is none.
std::optional<TDesktopCommand> DefaultOpenCommand(const QString& FilePath);

// The words of a desktop entry's Exec line with the field codes filled for one file; nothing when the line
// cannot be read.
std::optional<TDesktopCommand> ExpandDesktopExec(const QString& Exec, const QString& FilePath,
                                                 const QString& Name = {}, const QString& EntryPath = {});

// Opens the file with its default program and returns at once; without one, hands it to the desktop
// (QDesktopServices). False when nothing could open it.
bool OpenDocument(const QString& FilePath);

// Opens the file with its default program and waits until that program ends, keeping the event loop
// running. False when there is no default program to wait for (nothing was started).
bool OpenDocumentAndWait(const QString& FilePath);

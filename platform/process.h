#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TChildProcess;

// Starting other programs the way the shell did on Windows.
//
// A Windows program (PE image) runs through wine: the program named by the environment variable QZ_WINE,
// else "wine" found on PATH, with the prefix of $WINEPREFIX. A Windows Installer package (.msi) opens as
// the Windows shell opens it, through wine's installer: msiexec /i, the package's Windows path, then the
// parameters. A script ("#!") whose run bit is missing runs through the interpreter of its first line; an
// ELF program whose run bit is missing gets the bit first.
// Any other file that is not executable is opened with xdg-open. A name without a folder is searched on
// PATH. The programs' output goes to our own stdout/stderr, their input is empty.
//
// Failure to start raises Exception naming the program and the reason.

// Splits a Windows-style command line: blanks separate, double quotes group and are removed, and a
// backslash is an ordinary character (/DIR="C:\Program Files\" gives /DIR=C:\Program Files\).
QStringList SplitCommandLine(const QString& commandLine);

bool IsPeFile(const QString& path);
bool IsElfFile(const QString& path);
// A Windows Installer package: known by its extension, ".msi" in any case, as the shell knows it.
bool IsMsiFile(const QString& path);
// A text file whose first line starts with "#!".
bool IsScriptFile(const QString& path);

// Starts the program with the Windows-style parameter text and waits until it ends, pumping the Qt event
// loop between waits of pollMs; returns its exit code (-1 when it crashed). An empty workingDir keeps ours.
int RunAndWait(const QString& fileName, const QString& parameters, const QString& workingDir = {},
               int pollMs = 10);

// Starts the program in a session of its own without waiting; a background thread reaps it when it ends.
// True when started (a failure raises).
bool StartDetached(const QString& fileName, const QString& parameters, const QString& workingDir = {});

// Starts the program as StartDetached does, in a session of its own, and hands it to the caller, who can
// wait for it and end it (KillGroup ends it with the programs it started, and nothing else). Failure to
// start raises Exception.
std::unique_ptr<TChildProcess> StartOwned(const QString& fileName, const QString& parameters,
                                          const QString& workingDir = {});

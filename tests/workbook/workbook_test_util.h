#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <random>

// Reproducible filler bytes for stream contents.
inline QByteArray TestBytes(qsizetype size, uint32_t seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937 random(seed);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

struct TToolResult {
    bool Started = false;
    int ExitCode = -1;
    QByteArray Out, Err;
};

// Runs a peer program to its end (at most a minute).
inline TToolResult RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    TToolResult result;
    result.Started = process.waitForStarted(10000);
    if (!result.Started)
        return result;
    process.waitForFinished(60000);
    result.ExitCode = process.exitCode();
    result.Out = process.readAllStandardOutput();
    result.Err = process.readAllStandardError();
    return result;
}

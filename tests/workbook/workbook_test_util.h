#pragma once

#include "support/temp_folder.h"
#include "workbook/core/xls_error.h"
#include "workbook/model/xls_workbook.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtEndian>
#include <cstdint>
#include <gtest/gtest.h>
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

inline bool HaveXlrd() {
    return QFile::exists("/usr/bin/python3") &&
           QProcess::execute("/usr/bin/python3", {"-c", "import xlrd, olefile"}) == 0;
}

// What python3-xlrd reads from a saved file.
inline QJsonObject XlrdDump(const QString& Path, const QString& Password = QString()) {
    QProcess process;
    QStringList args{FixturePath("workbook/xlrd_dump.py"), Path};
    if (!Password.isEmpty())
        args << Password;
    process.start("/usr/bin/python3", args);
    EXPECT_TRUE(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The lines a python3-xlrd script prints for a saved file; the script gets the book as "book".
inline QStringList XlrdLines(const QString& Path, const char* Script) {
    const QString program =
        QStringLiteral("import sys, olefile, xlrd\n"
                       "stream = olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
                       "book = xlrd.open_workbook(file_contents=stream, formatting_info=True)\n") +
        QString::fromUtf8(Script);
    const TToolResult result = RunTool("/usr/bin/python3", {"-c", program, Path});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    return QString::fromUtf8(result.Out).split(u'\n', Qt::SkipEmptyParts);
}

// The notes python3-xlrd read on a sheet of XlrdDump, as "row,column:text/author", sorted.
inline QStringList XlrdNotes(const QJsonObject& Sheet) {
    QStringList notes;
    for (const auto& value : Sheet["notes"].toArray()) {
        const QJsonArray note = value.toArray();
        notes << QString("%1,%2:%3/%4")
                     .arg(note[0].toInt())
                     .arg(note[1].toInt())
                     .arg(note[2].toString(), note[3].toString());
    }
    notes.sort();
    return notes;
}

inline QJsonObject CellOf(const QJsonObject& Sheet, int Row, int Col) {
    for (const auto& value : Sheet["cells"].toArray()) {
        const QJsonObject cell = value.toObject();
        if (cell["row"].toInt() == Row && cell["col"].toInt() == Col)
            return cell;
    }
    return {};
}

// The error code an action raises as EXLSError; EXLS_NOERROR when it raises none.
template <typename F> TXLSErrorCode XLSErrorOf(F Action) {
    try {
        Action();
    } catch (const EXLSError& e) {
        return e.ErrorCode();
    }
    return EXLS_NOERROR;
}

// The value of a cell, or an invalid variant where there is none.
inline QVariant CellValue(TSheet& Sheet, int Row, int Col) {
    const TCell* cell = Sheet.Cells().FindCell(Row, Col);
    return cell ? cell->Value() : QVariant();
}

inline QByteArray Hex(const char* AHex) {
    return QByteArray::fromHex(AHex);
}

inline uint16_t WordAt(const QByteArray& Body, int Pos) {
    return qFromLittleEndian<uint16_t>(Body.constData() + Pos);
}

/*
 * Runs the programs that read the spreadsheet files under test and turns what they report into
 * values a test can check. It probes for python3's xlrd and runs a fixture script that prints
 * cells as JSON, runs a headless soffice conversion to CSV under timeout, and checks that a save
 * swapped the file rather than rewriting it in place. Failures of these programs are reported with
 * gtest EXPECT macros, so the calling test fails but still gets a value back.
 */
#include "spreadsheet_peers.h"

#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

namespace SpreadsheetPeers {

bool HaveXlrd() {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    // A python3 that runs past 20 s, crashes or cannot import the module all count as no xlrd.
    return python.waitForFinished(20000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

bool HaveSoffice() {
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

QJsonObject Xlrd(const QString& File) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {FixturePath(QStringLiteral("spreadsheet/xlrd_cells.py")), File});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QJsonObject Cell(const QJsonObject& Book, int Sheet, int Row, int Col) {
    // The cell key is "row,col": row 2, column 5 looks up cells["2,5"]; a missing sheet, cell or
    // key yields an empty object.
    return Book[QStringLiteral("sheets")][Sheet][QStringLiteral("cells")]
               [QStringLiteral("%1,%2").arg(Row).arg(Col)]
                   .toObject();
}

QStringList SofficeCsv(const QString& File) {
    TempFolder profile, out;
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args{"-k",
                           "10",
                           "150",
                           QStandardPaths::findExecutable(QStringLiteral("soffice")),
                           "-env:UserInstallation=" + QUrl::fromLocalFile(profile.Path()).toString(),
                           "--headless",
                           "--norestore",
                           "--convert-to",
                           "csv:Text - txt - csv (StarCalc):44,34,76",
                           "--outdir",
                           out.Path(),
                           File};
    soffice.start(QStringLiteral("timeout"), args);
    // 170 s outlasts timeout's 150 s plus the 10 s it waits before killing, so timeout ends the
    // converter before this wait gives up.
    EXPECT_TRUE(soffice.waitForFinished(170000));
    EXPECT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();
    // The converter names its output after the input's complete base name, so "book.xls" becomes
    // "book.csv" in out.
    QFile csv(out.File(QFileInfo(File).completeBaseName() + QStringLiteral(".csv")));
    EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
    QString text = QString::fromUtf8(csv.readAll());
    // CRLF becomes LF so that splitting on LF leaves no stray CR; SkipEmptyParts drops the empty
    // piece after the last line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ReplacedWhole(const QString& File, const std::function<void()>& Save) {
    QFile old(File);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    const QByteArray before = old.readAll();
    // readAll left the handle at the end; rewinding lets the same handle, opened before Save, read
    // the file again afterwards.
    old.seek(0);
    Save();
    const QByteArray still = old.readAll();
    QFile now(File);
    if (!now.open(QIODevice::ReadOnly))
        return false;
    const QStringList beside =
        QDir(QFileInfo(File).path()).entryList({QStringLiteral(".~q*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(beside.isEmpty()) << beside.join(u' ').toStdString();
    return still == before && now.readAll() != before && beside.isEmpty();
}

} // namespace SpreadsheetPeers

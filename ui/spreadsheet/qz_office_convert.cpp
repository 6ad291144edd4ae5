#include "ui/spreadsheet/qz_office_convert.h"

#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/exception.h"
#include "workbook/file/xls_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace {
// LibreOffice's export filter for a target extension; the bare extension lets it choose.
QString FilterFor(const QString& Ext) {
    if (Ext == QLatin1String("xls") || Ext == QLatin1String("xlt"))
        return QStringLiteral("xls:MS Excel 97");
    if (Ext == QLatin1String("xlsx"))
        return QStringLiteral("xlsx:Calc MS Excel 2007 XML");
    if (Ext == QLatin1String("csv"))
        return QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"); // comma, quote, UTF-8
    return Ext;
}
} // namespace

QString TQzOfficeConvert::Soffice() {
    // QZ_SOFFICE names another program (a path, or a name on PATH).
    const QString own = qEnvironmentVariable("QZ_SOFFICE");
    if (!own.isEmpty())
        return QStandardPaths::findExecutable(own);
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool TQzOfficeConvert::IsNativeName(const QString& FileName) {
    const QString ext = QFileInfo(FileName).suffix().toLower();
    return ext == QLatin1String("xls") || ext == QLatin1String("xlt");
}

bool TQzOfficeConvert::IsNativeFile(const QString& FileName) {
    if (!QFileInfo::exists(FileName))
        return IsNativeName(FileName);
    return TXLSReader::GetFileVersion(FileName) == 8;
}

void TQzOfficeConvert::Convert(const QString& Source, const QString& Target) {
    const QString soffice = Soffice();
    if (soffice.isEmpty())
        throw Exception(QStringLiteral("%1 dosyası için LibreOffice gerekli, ancak kurulu değil "
                                       "(soffice bulunamadı). Dosyayı .xls olarak kaydedip tekrar deneyiniz.")
                            .arg(QFileInfo(Target).suffix().isEmpty() ? Source : Target));
    QTemporaryDir work;
    if (!work.isValid())
        throw Exception(QStringLiteral("Geçici klasör oluşturulamadı: %1").arg(work.errorString()));
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    // LibreOffice names its output after the input: copy the source under a plain name first, so that
    // the output's name is known whatever the source was called.
    const QFileInfo target(Target);
    const QString input = work.filePath(QStringLiteral("input.") + QFileInfo(Source).suffix());
    if (!QFile::copy(Source, input))
        throw Exception(QStringLiteral("Dosya okunamadı: %1").arg(Source));
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                     QStringLiteral("--headless"),
                     QStringLiteral("--norestore"),
                     QStringLiteral("--convert-to"),
                     FilterFor(target.suffix().toLower()),
                     QStringLiteral("--outdir"),
                     outDir,
                     input};
    // timeout ends the whole process group (soffice.bin too) should a conversion hang.
    QString program = soffice;
    const QString timeoutTool = QStandardPaths::findExecutable(QStringLiteral("timeout"));
    if (!timeoutTool.isEmpty()) {
        args.prepend(soffice);
        args =
            QStringList{QStringLiteral("-k"), QStringLiteral("10"), QString::number(TimeoutSeconds)} + args;
        program = timeoutTool;
    }
    TChildOptions options;
    options.StdoutFile = QStringLiteral("/dev/null");
    options.MergeStderr = true;
    options.NewSession = true;
    TChildProcess child(program, args, options);
    QElapsedTimer clock;
    clock.start();
    while (!child.Wait(20)) {
        if (QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents();
        if (clock.elapsed() > (TimeoutSeconds + 20) * 1000LL) {
            child.Kill();
            throw Exception(QStringLiteral("LibreOffice dönüştürmesi zaman aşımına uğradı: %1").arg(Source));
        }
    }
    const QString output = QDir(outDir).filePath(QStringLiteral("input.") + target.suffix().toLower());
    if (child.ExitCode() != 0 || !QFileInfo::exists(output))
        throw Exception(QStringLiteral("LibreOffice dosyayı dönüştüremedi: %1 -> %2").arg(Source, Target));
    // The converted file replaces the target only once it is whole there.
    QFile converted(output);
    if (!converted.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Dosya yazılamadı: %1").arg(Target));
    try {
        SaveFileAtomic(Target, converted.readAll());
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Dosya yazılamadı: %1 (%2)").arg(Target, e.Message()));
    }
}

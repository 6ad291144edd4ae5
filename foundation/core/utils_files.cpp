/*
 * File helpers: a non-blocking flock probe, a free-name generator, string-to-file round trips
 * through TStringsCipher with optional ciphering, and a wait that keeps the Qt event loop running.
 */
#include "foundation/core/utils_files.h"

#include "foundation/core/strings_cipher.h"
#include "platform/paths.h"
#include "platform/rtl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

bool TUtils::IsFileInUse(const QString& AFileName) {
    // True when the file can be opened exclusively, i.e. it is free.
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_CLOEXEC);
    // A file that can't be opened, missing or unreadable, gives false.
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
}

QString TUtils::NextFileName(const QString& AFileName, const QString& AFormat) {
    const QFileInfo info(AFileName);
    const QString folder = ExtractFilePath(AFileName);
    const QString ext = ExtractFileExt(AFileName);
    const QString bare = ExtractFileName(AFileName).chopped(ext.size());
    QString candidate = AFileName;
    // An existing name gets a timestamp and a counter before its extension, so "report.txt"
    // becomes "report" + formatted Now + "1" + ".txt", then 2 and on until free; a free name is
    // returned unchanged.
    for (int counter = 1; QFileInfo::exists(candidate); ++counter)
        candidate = folder + bare + FormatDateTime(AFormat, Now()) + QString::number(counter) + ext;
    return candidate;
}

void TUtils::StrToFile(const QString& AFileName, const QString& AValue, bool ACipper) {
    TStringsCipher list;
    list.SetCipher(ACipper);
    list.SetText(AValue);
    list.SaveToFile(AFileName);
}

QString TUtils::FileToStr(const QString& AFileName, bool ACipper) {
    TStringsCipher list;
    list.SetCipher(ACipper);
    list.LoadFromFile(AFileName);
    return list.Text();
}

void TUtils::Wait(int ASeconds) {
    if (ASeconds <= 0)
        return;
    // Without an application object the thread just sleeps; with one, a local event loop keeps
    // events processed until the timer quits it.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::seconds(ASeconds));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ASeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

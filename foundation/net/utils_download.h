#pragma once

// TUtils' one-call downloads over TDownloadThread (resume, three attempts, side files).

#include "foundation/net/download_thread.h"

#include <QString>

namespace TUtils {

// Downloads the URL into ASaveFile and waits, pumping the GUI thread's events; the progress procedure
// (may be empty) hears read bytes, total and percent. True when the file is complete.
bool DownloadFile(const QString& AURL, const QString& ASaveFile, TDownloadThread::TPercentProc AProgress);
// Starts a download of the URL into ASaveFile. With AWait it waits as above and the result says whether
// the file is complete; without it the download goes on by itself and the result says it started.
// False when the download could not be created or started.
bool DownloadFile(const QString& AURL, const QString& ASaveFile, bool AWait);

} // namespace TUtils

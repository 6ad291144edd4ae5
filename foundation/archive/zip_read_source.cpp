/*
 * Gives libzip a function source over the archive's descriptor: the callback answers libzip's
 * commands from a TWindowSource that keeps a position and a window of up to 256 KiB read with
 * pread, so reads that stay inside the window need no system call. OpenZipForReading opens and
 * stats the file, wraps the state in a function source and opens the archive from it; once the
 * source exists libzip owns the state and frees it through ZIP_SOURCE_FREE.
 */
#include "foundation/archive/zip_read_source.h"

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The archive's bytes from Start on, as far as the last read went.
class TWindowSource {
public:
    static constexpr qint64 WindowSize = 256 * 1024;

    TFileDescriptor File;
    qint64 Size = 0;
    qint64 Position = 0;
    QByteArray Window;
    qint64 Start = 0;
    // Reported to libzip on ZIP_SOURCE_ERROR; set by a failed read, a bad seek or an unknown
    // command.
    zip_error_t Error;

    TWindowSource() { zip_error_init(&Error); }
    ~TWindowSource() { zip_error_fini(&Error); }

    // Refills the window whenever Position leaves it. Returns the bytes copied: fewer than asked
    // only at the end of the file, 0 at or past it, and -1 on a read failure.
    zip_int64_t Read(char* AData, zip_uint64_t ALength) {
        zip_int64_t done = 0;
        while (ALength > 0 && Position < Size) {
            if (Position < Start || Position >= Start + Window.size())
                if (!Fill())
                    return -1;
            const qint64 n = std::min<qint64>(qint64(ALength), Start + Window.size() - Position);
            std::memcpy(AData + done, Window.constData() + (Position - Start), size_t(n));
            done += n;
            Position += n;
            ALength -= zip_uint64_t(n);
        }
        return done;
    }

private:
    // Loads at most WindowSize bytes from Position on, never more than remain; an early end of
    // file is reported as EIO. Start moves only on success, and a failure clears the window, so
    // the next read refills.
    bool Fill() {
        Window.resize(qsizetype(std::min(WindowSize, Size - Position)));
        qint64 got = 0;
        while (got < Window.size()) {
            const ssize_t n =
                ::pread(File.Get(), Window.data() + got, size_t(Window.size() - got), Position + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                zip_error_set(&Error, ZIP_ER_READ, n < 0 ? errno : EIO);
                Window.clear();
                return false;
            }
            got += n;
        }
        Start = Position;
        return true;
    }
};

zip_int64_t Call(void* AState, void* AData, zip_uint64_t ALength, zip_source_cmd_t ACommand) {
    auto* source = static_cast<TWindowSource*>(AState);
    switch (ACommand) {
    case ZIP_SOURCE_OPEN:
        // The window is kept, so a reopened source can reuse the bytes already read.
        source->Position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return source->Read(static_cast<char*>(AData), ALength);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(AData);
        zip_stat_init(stat);
        stat->size = zip_uint64_t(source->Size);
        stat->valid |= ZIP_STAT_SIZE;
        // Only the size is known; the struct's size is the answer libzip expects from STAT.
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->Error, AData, ALength);
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(
            zip_uint64_t(source->Position), zip_uint64_t(source->Size), AData, ALength, &source->Error);
        if (to < 0)
            return -1;
        source->Position = to;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return source->Position;
    case ZIP_SOURCE_FREE:
        // After creation the state has no other owner, so it is deleted here.
        delete source;
        return 0;
    case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0; // an empty file is no archive, as libzip's own file source says
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                              ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
        // Commands not named under SUPPORTS are refused with an error for libzip.
        zip_error_set(&source->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// Every failure frees the state once: by hand before a source exists, through zip_source_free
// afterwards.
zip_t* OpenZipForReading(const QString& AZipFile, int* AError) {
    auto* source = new TWindowSource;
    source->File = TFileDescriptor(::open(QFile::encodeName(AZipFile).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!source->File.IsOpen() || ::fstat(source->File.Get(), &info) != 0) {
        *AError = errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
        delete source;
        return nullptr;
    }
    source->Size = info.st_size;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* zipSource = zip_source_function_create(&Call, source, &error);
    if (!zipSource) {
        *AError = zip_error_code_zip(&error);
        zip_error_fini(&error);
        delete source;
        return nullptr;
    }
    // On success the archive owns the source, and with it the state.
    zip_t* archive = zip_open_from_source(zipSource, ZIP_RDONLY, &error);
    if (!archive) {
        *AError = zip_error_code_zip(&error);
        zip_source_free(zipSource); // frees the state too
    }
    zip_error_fini(&error);
    return archive;
}

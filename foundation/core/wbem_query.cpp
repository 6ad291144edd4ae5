/*
 * Builds WMI-style result rows from Linux system files so that callers can walk them like a WMI
 * enumerator. WbemQuery picks the row builder by class name, and the builder reads os-release,
 * /proc/meminfo, uname and sysfs below ARoot. TWbemEnumerator then hands the rows out through Next
 * until Reset rewinds it. Every file read goes through ReadText, so a missing file gives empty
 * properties rather than an error.
 */
#include "foundation/core/wbem_query.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <sys/utsname.h>

namespace {

QString ReadText(const QString& AFile) {
    QFile file(AFile);
    // A file that cannot be opened reads as empty text; surrounding whitespace, including a
    // trailing newline, is dropped.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// "KEY=value" lines, values unquoted (os-release).
QString KeyValue(const QString& AText, const QString& AKey) {
    for (const QString& line : AText.split(u'\n')) {
        // The "=" in the test keeps one key from matching a longer one, such as VERSION against
        // VERSION_ID.
        if (!line.startsWith(AKey + u'='))
            continue;
        QString value = line.mid(AKey.size() + 1).trimmed();
        // Only a matching pair of quotes is removed: "\"Debian\"" gives Debian, while a lone quote
        // stays.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// A "Name:   1234 kB" line of /proc/meminfo, in kilobytes as WMI counts them.
QString MemInfoKb(const QString& AText, const QString& AName) {
    for (const QString& line : AText.split(u'\n'))
        if (line.startsWith(AName + u':'))
            return line.mid(AName.size() + 1).trimmed().section(u' ', 0, 0);
    return {};
}

QList<QVariantMap> OperatingSystem(const QString& ARoot) {
    QString release = ReadText(ARoot + QStringLiteral("/etc/os-release"));
    // /etc/os-release is preferred; /usr/lib/os-release is read only when the first is missing or
    // empty.
    if (release.isEmpty())
        release = ReadText(ARoot + QStringLiteral("/usr/lib/os-release"));
    const QString meminfo = ReadText(ARoot + QStringLiteral("/proc/meminfo"));
    // The struct is zero-filled, so its fields read as empty strings if uname leaves them unset.
    utsname system{};
    uname(&system);
    // Caption falls back to the kernel name when there is no PRETTY_NAME, while Name then stays
    // empty. An architecture containing "64", such as x86_64 or arm64, counts as 64-bit.
    const QString caption = KeyValue(release, QStringLiteral("PRETTY_NAME"));
    // The result is one row, whatever files were missing.
    return {QVariantMap{
        {QStringLiteral("Caption"), caption.isEmpty() ? QString::fromLocal8Bit(system.sysname) : caption},
        {QStringLiteral("Name"), caption},
        {QStringLiteral("Version"), QString::fromLocal8Bit(system.release)},
        {QStringLiteral("BuildNumber"), QString::fromLocal8Bit(system.version)},
        {QStringLiteral("OSArchitecture"),
         QSysInfo::currentCpuArchitecture().contains(QStringLiteral("64")) ? QStringLiteral("64-bit")
                                                                          : QStringLiteral("32-bit")},
        {QStringLiteral("CSName"), QString::fromLocal8Bit(system.nodename)},
        {QStringLiteral("TotalVisibleMemorySize"), MemInfoKb(meminfo, QStringLiteral("MemTotal"))},
        {QStringLiteral("FreePhysicalMemory"), MemInfoKb(meminfo, QStringLiteral("MemAvailable"))},
    }};
}

// The disks: block devices backed by a device (no loop, RAM or mapper devices), in name order.
QList<QVariantMap> DiskDrives(const QString& ARoot) {
    QList<QVariantMap> rows;
    const QDir blocks(ARoot + QStringLiteral("/sys/block"));
    for (const QString& name : blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString folder = blocks.filePath(name);
        // Names without a device entry, such as loop or RAM devices, are skipped.
        if (!QFileInfo::exists(folder + QStringLiteral("/device")))
            continue;
        const QString model = ReadText(folder + QStringLiteral("/device/model"));
        // Only "1" counts as removable; any other text, including an unreadable file, counts as
        // fixed.
        const bool removable = ReadText(folder + QStringLiteral("/removable")) == QStringLiteral("1");
        const qint64 sectors = ReadText(folder + QStringLiteral("/size")).toLongLong();
        // Index is the row count before the append, so indices run 0, 1, 2 over the kept devices
        // only. An unreadable size gives "0".
        rows.append(QVariantMap{
            {QStringLiteral("DeviceID"), QStringLiteral("/dev/") + name},
            {QStringLiteral("Index"), int(rows.size())},
            {QStringLiteral("Caption"), model.isEmpty() ? name : model},
            {QStringLiteral("Model"), model},
            {QStringLiteral("SerialNumber"), ReadText(folder + QStringLiteral("/device/serial"))},
            // WMI gives sizes as text; sysfs counts 512-byte sectors whatever the disk's own.
            {QStringLiteral("Size"), QString::number(sectors * 512)},
            {QStringLiteral("MediaType"),
             removable ? QStringLiteral("Removable Media") : QStringLiteral("Fixed hard disk media")},
        });
    }
    return rows;
}

} // namespace

bool TWbemEnumerator::Next(QVariantMap& ARow) {
    // FNext only grows until Reset, so a second walk needs Reset first.
    if (FNext >= FRows.size())
        return false;
    ARow = FRows[FNext++];
    return true;
}

std::unique_ptr<TWbemEnumerator> WbemQuery(const QString& AClass, const QString& ARoot) {
    const QString name = AClass.trimmed();
    // Both the CIM_ and the Win32_ names match, case-insensitively and after trimming, so
    // "win32_diskdrive " finds the disks.
    const auto is = [&](const char* AName) {
        return name.compare(QLatin1String("CIM_") + QLatin1String(AName), Qt::CaseInsensitive) == 0 ||
               name.compare(QLatin1String("Win32_") + QLatin1String(AName), Qt::CaseInsensitive) == 0;
    };
    if (is("OperatingSystem"))
        return std::make_unique<TWbemEnumerator>(OperatingSystem(ARoot));
    if (is("DiskDrive"))
        return std::make_unique<TWbemEnumerator>(DiskDrives(ARoot));
    // An unknown class gives nullptr, not an empty enumerator, so callers must test the result.
    return nullptr;
}

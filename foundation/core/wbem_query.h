#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

// The rows of a system-information query, walked as WMI's result enumerator is: each row the named
// properties of one object ("Caption", "Version", "Model", ...).
class TWbemEnumerator {
public:
    explicit TWbemEnumerator(QList<QVariantMap> ARows) : FRows(std::move(ARows)) {}
    // The next row; false after the last.
    bool Next(QVariantMap& ARow);
    void Reset() { FNext = 0; }
    qsizetype Count() const { return FRows.size(); }

private:
    QList<QVariantMap> FRows;
    qsizetype FNext = 0;
};

// "SELECT * FROM <class>" answered from what Linux tells (there is no WMI here), for the classes the
// system asks: CIM_OperatingSystem / Win32_OperatingSystem (os-release, uname, meminfo: Caption, Name,
// Version, BuildNumber, OSArchitecture, CSName, TotalVisibleMemorySize, FreePhysicalMemory) and
// CIM_DiskDrive / Win32_DiskDrive (the block devices in sysfs: DeviceID, Index, Caption, Model,
// SerialNumber, Size, MediaType). Null for any other class. ARoot is where /etc, /proc and /sys are.
std::unique_ptr<TWbemEnumerator> WbemQuery(const QString& AClass, const QString& ARoot = QStringLiteral("/"));

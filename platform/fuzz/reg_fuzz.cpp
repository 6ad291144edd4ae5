// Reads arbitrary text as a Wine prefix's system.reg and walks every key it gives, reading every value as
// its type says. Nothing may crash, hang or grow without bound.
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>

namespace {

void Walk(TRegistry& AReg, const QString& APath, int ADepth, int& AVisited) {
    if (ADepth > 64 || ++AVisited > 2000)
        return;
    // A link key is listed but opens only when its target exists.
    if (!AReg.OpenKeyReadOnly(QLatin1Char('\\') + APath))
        return;
    for (const QString& name : AReg.GetValueNames()) {
        try {
            switch (AReg.GetDataType(name)) {
            case TRegDataType::rdString:
            case TRegDataType::rdExpandString:
                AReg.ReadString(name);
                break;
            case TRegDataType::rdInteger:
                AReg.ReadInteger(name);
                break;
            case TRegDataType::rdMultiString:
                AReg.ReadMultiString(name);
                break;
            default:
                AReg.ReadBinaryData(name);
            }
        } catch (const ERegistryException&) {
            // A DWORD of another length is refused with this error, which is the answer.
        }
    }
    const QStringList keys = AReg.GetKeyNames();
    for (const QString& key : keys) {
        const QString path = APath.isEmpty() ? key : APath + QLatin1Char('\\') + key;
        if (key.contains(QLatin1Char('\\')))
            continue; // an escaped separator in a name: not reachable by path
        Walk(AReg, path, ADepth + 1, AVisited);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static QTemporaryDir prefix(QStringLiteral("/dev/shm/reg-fuzz-XXXXXX")); // memory: a file per input
    static const bool set = qputenv("WINEPREFIX", QFile::encodeName(prefix.path()));
    (void)set;
    // A new file each time (a new inode), so that the reader sees a changed file.
    const QString temp = prefix.filePath(QStringLiteral("system.reg.new"));
    {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(prefix.filePath("system.reg")).constData()) != 0)
        return 0;
    for (const TRegistryView view : {TRegistryView::Default, TRegistryView::Wow32}) {
        TRegistry reg(HKEY_LOCAL_MACHINE, view);
        int visited = 0;
        Walk(reg, QString(), 0, visited);
        reg.KeyExists(QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName"));
    }
    return 0;
}

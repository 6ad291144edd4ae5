// Reads arbitrary bytes as an ini file. Nothing may crash; every section and key listed must read back,
// a written value must read back, and the lines set back must give the same lines. (Writing the file goes
// through the atomic save, which the tests cover; its sync would only slow the fuzzer down.)
#include "platform/ini_file.h"
#include "tests/support/fuzz_check.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static QTemporaryDir folder(QStringLiteral("/dev/shm/ini-fuzz-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    for (const TIniEncoding encoding : {TIniEncoding::Auto, TIniEncoding::Ansi}) {
        TMemIniFile ini(path, encoding);
        const QStringList sections = ini.ReadSections();
        for (const QString& section : sections) {
            FuzzCheck(ini.SectionExists(section));
            for (const QString& key : ini.ReadSection(section))
                FuzzCheck(ini.ValueExists(section, key));
        }
        const QStringList lines = ini.GetStrings();
        ini.SetStrings(lines);
        FuzzCheck(ini.GetStrings() == lines);
        FuzzCheck(ini.ReadSections() == sections);

        const QString section = sections.isEmpty() ? QStringLiteral("Fuzz") : sections.first();
        ini.WriteString(section, QStringLiteral("FuzzKey"), QStringLiteral("değer"));
        FuzzCheck(ini.ReadString(section, QStringLiteral("fuzzkey"), QString()) == QStringLiteral("değer"));
    }
    return 0;
}

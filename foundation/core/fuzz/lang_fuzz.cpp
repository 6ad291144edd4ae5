// Looks keys up in arbitrary text taken as a language file, through the index and by searching the whole
// text, in both case modes: both must give the same answer for every key.
#include "foundation/core/base_search.h"
#include "tests/support/fuzz_check.h"

#include <QStringList>
#include <cstdint>

namespace {

// Keys worth asking: what stands before each "=" of a line, whole lines, and their pieces.
QStringList Keys(const QString& AText) {
    QStringList keys{QString(), QStringLiteral("="), QStringLiteral("\n")};
    for (const QString& line : AText.split(QLatin1Char('\n'))) {
        for (qsizetype eq = line.indexOf(QLatin1Char('=')); eq >= 0 && keys.size() < 60;
             eq = line.indexOf(QLatin1Char('='), eq + 1))
            keys << line.left(eq) << line.left(eq).toUpper() << line.left(eq).mid(1);
        keys << line << line.left(line.size() / 2);
        if (keys.size() >= 60)
            break;
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QStringList keys = Keys(text);
    for (const bool caseSensitive : {true, false}) {
        TBaseSearch indexed;
        TBaseSearch scanned;
        for (TBaseSearch* search : {&indexed, &scanned}) {
            search->SetCaseSensitive(caseSensitive);
            search->SetBuffer(text.constData(), int(text.size()));
        }
        for (const QString& key : keys)
            for (const bool original : {false, true})
                FuzzCheck(indexed.Find(key, original) == scanned.FindByScan(key, original));
    }
    return 0;
}

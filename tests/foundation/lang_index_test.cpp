// The index behind TBaseSearch::Find against the scanning search it replaces: both must give the same
// value, state and match for every entry of a language text and for texts that are no entry.
#include "foundation/core/base_search.h"
#include "foundation/widgets/file_search.h"
#include "support/temp_folder.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A language text with what the search rules are particular about: an entry on the first line,
// repeated keys (the first wins), keys that are prefixes of others, several "=" on a line, empty
// translations, keys that differ only in case, non-ASCII letters, and the last line without a break.
QString GeneratedLanguageText(int AEntries) {
    QRandomGenerator random(29);
    const QStringList words{"Kaydet", "kaydet", "KAYDET", "Sil", "Çık", "çık", "İptal", "Tamam", "Satır^Miki",
                            "Ad^ESoyad", "a=b", "Dosya", "x", "Kayıt listesi"};
    QString text = QStringLiteral("Kaydet=first line is never an entry\r\n");
    for (int i = 0; i < AEntries; ++i) {
        QString key = words[int(random.bounded(words.size()))];
        if (random.bounded(3) != 0)
            key += QStringLiteral(" %1").arg(random.bounded(AEntries / 2));
        switch (random.bounded(6)) {
        case 0:
            text += key + QStringLiteral("=\r\n"); // empty translation
            break;
        case 1:
            text += key + QStringLiteral("=v%1=w\r\n").arg(i); // "=" in the value
            break;
        case 2:
            text += QStringLiteral("; comment %1\r\n").arg(i);
            break;
        default:
            text += key + QStringLiteral("=Value %1\r\n").arg(i);
        }
    }
    return text + QStringLiteral("Son=no line break at the end");
}

// Every text that stands before an "=" on some line, and a few that do not.
QStringList KeysOf(const QString& AText) {
    QStringList keys;
    for (const QString& line : AText.split(QStringLiteral("\r\n")))
        for (qsizetype sign = line.indexOf(QLatin1Char('=')); sign >= 0;
             sign = line.indexOf(QLatin1Char('='), sign + 1))
            keys << line.left(sign);
    return keys;
}

struct TAnswer {
    QString Value, DonusDegeri, BulunanKelime;
    int Next = 0;
    bool operator==(const TAnswer&) const = default;
};

TAnswer Ask(TBaseSearch& ASearch, const QString& AKey, bool AIndexed) {
    TAnswer a;
    a.Value = AIndexed ? ASearch.Find(AKey, true) : ASearch.FindByScan(AKey, true);
    a.DonusDegeri = ASearch.DonusDegeri();
    a.BulunanKelime = ASearch.BulunanKelime();
    a.Next = ASearch.FindNext(); // the walk goes on from where the lookup left it
    return a;
}

// Compares index and scan for each key in both case modes; returns how many keys were found.
int ExpectSameAnswers(TBaseSearch& ASearch, const QStringList& AKeys) {
    int found = 0;
    for (bool caseSensitive : {true, false}) {
        ASearch.SetCaseSensitive(caseSensitive);
        for (const QString& key : AKeys) {
            const TAnswer scanned = Ask(ASearch, key, false);
            const TAnswer indexed = Ask(ASearch, key, true);
            EXPECT_EQ(indexed.Value, scanned.Value) << key.toStdString() << " case " << caseSensitive;
            EXPECT_EQ(indexed.DonusDegeri, scanned.DonusDegeri) << key.toStdString();
            EXPECT_EQ(indexed.BulunanKelime, scanned.BulunanKelime) << key.toStdString();
            EXPECT_EQ(indexed.Next, scanned.Next) << key.toStdString();
            found += scanned.Value != key;
        }
    }
    return found;
}

QString RandomText(QRandomGenerator& ARandom, const QString& AFrom) {
    static const QString alphabet = QStringLiteral("aAkK=çÇ \r\n1;");
    if (ARandom.bounded(2) == 0) { // a piece of the text, so that some are found
        const int start = int(ARandom.bounded(AFrom.size()));
        return AFrom.mid(start, int(ARandom.bounded(1, 24)));
    }
    QString s;
    for (int i = int(ARandom.bounded(8)); i >= 0; --i)
        s += alphabet[int(ARandom.bounded(alphabet.size()))];
    return s;
}

} // namespace

TEST(LangIndex, AgreesWithTheScanOnEveryEntryOfALanguageFile) {
    TempFolder dir;
    const QString text = GeneratedLanguageText(3000);
    TFileSearch search;
    search.SetFilename(dir.Write(QStringLiteral("language.lng"), text.toUtf8()));
    QStringList keys = KeysOf(text);
    keys << "" << "Yok" << "Kaydet" << "Son" << "Satır\r\nbir";
    EXPECT_GT(ExpectSameAnswers(search, keys), 3000);
}

TEST(LangIndex, AgreesWithTheScanOnRandomTextsOverAnyBuffer) {
    // A buffer as TBaseSearch takes it: lone CRs and LFs, a value that runs past a line feed to the
    // next CR, an entry right at the start after a line feed, doubled line feeds.
    const QString text = QStringLiteral("\nA=1\nB=2\rC=3\r\n\r\na=x=y\rtail\nK=\nk=lower\n=empty key\nZ=end");
    TBaseSearch search;
    search.SetBuffer(text.constData(), int(text.size()));
    QRandomGenerator random(14);
    QStringList keys = KeysOf(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    for (int i = 0; i < 5000; ++i)
        keys << RandomText(random, text);
    EXPECT_GT(ExpectSameAnswers(search, keys), 10);

    const QString file = GeneratedLanguageText(500);
    search.SetBuffer(file.constData(), int(file.size()));
    keys.clear();
    for (int i = 0; i < 5000; ++i)
        keys << RandomText(random, file);
    ExpectSameAnswers(search, keys);
}

TEST(LangIndex, FollowsANewBuffer) {
    TempFolder dir;
    TFileSearch search;
    search.SetFilename(dir.Write(QStringLiteral("a.lng"), "x\r\nKaydet=Save\r\n"));
    ASSERT_EQ(search.Find(QStringLiteral("Kaydet"), false), "Save");
    search.SetFilename(dir.Write(QStringLiteral("b.lng"), "x\r\nKaydet=Speichern\r\n"));
    EXPECT_EQ(search.Find(QStringLiteral("Kaydet"), false), "Speichern");
    const QString other = QStringLiteral("\nKaydet=Enregistrer");
    search.SetBuffer(other.constData(), int(other.size()));
    EXPECT_EQ(search.Find(QStringLiteral("Kaydet"), false), "Enregistrer");
}

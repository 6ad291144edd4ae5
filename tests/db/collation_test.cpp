#include "data/db/collation.h"
#include "data/db/qz_memory_data.h"
#include "db_test_support.h"

#include <gtest/gtest.h>

namespace {

using enum TFieldType;

// YER: ID, AD with a few Turkish place names.
struct PlaceTable : ::testing::Test {
    TQzMemoryData mem;
    void SetUp() override {
        for (auto [name, type, size] : {std::tuple{"ID", ftInteger, 0}, {"AD", ftString, 30}}) {
            TField* f = NewField(type);
            f->SetFieldName(QString::fromLatin1(name));
            f->SetSize(size);
            f->SetDataSet(&mem);
        }
        mem.Open();
    }
    void Add(const QStringList& names) {
        for (const QString& n : names)
            mem.AppendRecord({mem.RecordCount() + 1, n});
    }
};

// Switches the process's collation for one test and back.
struct LocaleScope {
    QLocale Before = Collation::Locale();
    explicit LocaleScope(const QLocale& locale) { Collation::SetLocale(locale); }
    ~LocaleScope() { Collation::SetLocale(Before); }
};

} // namespace

TEST_F(PlaceTable, SortsAndIndexesFollowTheTurkishAlphabet) {
    Add({"şs", "İI", "ıi", "su", "ça", "cz", "Ii", "ii", "ğa", "gz"});
    mem.SortOnFields(QStringLiteral("AD"), false);
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("AD")),
              (QStringList{"cz", "ça", "gz", "ğa", "ıi", "Ii", "İI", "ii", "su", "şs"}));
    mem.SetIndexFieldNames(QStringLiteral("AD:D"));
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("AD")),
              (QStringList{"şs", "su", "ii", "İI", "Ii", "ıi", "ğa", "gz", "ça", "cz"}));

    // Under English rules ç and ğ are c and g with marks: they sort by their letters first.
    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    mem.SetIndexFieldNames(QStringLiteral("AD"));
    EXPECT_EQ(ColumnTexts(mem, QStringLiteral("AD")).mid(0, 4), (QStringList{"ça", "cz", "ğa", "gz"}));
}

TEST_F(PlaceTable, CaseBlindLocateMatchesTurkishCapitals) {
    Add({"Ankara Ltd", "İstanbul'da Şirket", "izmir A.Ş.", "ISPARTA GÜL"});
    const struct {
        const char* Key;
        TLocateOptions Options;
        int Found; // ID, 0 when not found
    } cases[] = {
        {"istanbul", loCaseInsensitive | loPartialKey, 2},
        {"İSTANBUL'DA", loCaseInsensitive | loPartialKey, 2},
        {"istanbul'da şirket", loCaseInsensitive, 2},
        {"istanbul'da", loCaseInsensitive, 0},             // a whole value must match whole
        {"ISTANBUL", loCaseInsensitive | loPartialKey, 0}, // the small form of I is ı
        {"istanbul", loPartialKey, 0},
        {"İstanbul'da", loPartialKey, 2},
        {"ısparta g", loCaseInsensitive | loPartialKey, 4},
        {"IZMIR", loCaseInsensitive | loPartialKey, 0},
        {"İZMİR A.ş.", loCaseInsensitive, 3},
    };
    for (const auto& c : cases) {
        mem.Last();
        const bool found = mem.Locate(QStringLiteral("AD"), QString::fromUtf8(c.Key), c.Options);
        EXPECT_EQ(found ? mem.FieldByName(QStringLiteral("ID"))->AsInteger() : 0, c.Found) << c.Key;
    }

    // The language is a setting: under English rules "i" and "I" are one letter with two cases.
    const LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(mem.Locate(QStringLiteral("AD"), QStringLiteral("IZMIR"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
}

TEST(Collation, PrefixesKeepWholeCharacters) {
    // A prefix never ends inside a letter and its combining mark, nor inside a surrogate pair.
    const QString decomposed =
        QStringLiteral("ac") + QChar(0x0327) + QStringLiteral("a"); // "aça", ç as c + cedilla
    EXPECT_FALSE(Collation::StartsWith(decomposed, QStringLiteral("AC"), true));
    EXPECT_TRUE(Collation::StartsWith(decomposed, QStringLiteral("AC") + QChar(0x0327), true));
    EXPECT_TRUE(Collation::StartsWith(QStringLiteral("\U0001F600x"), QStringLiteral("\U0001F600"), true));
    EXPECT_FALSE(Collation::StartsWith(QStringLiteral("ab"), QStringLiteral("abc"), true));
    EXPECT_EQ(Collation::Fold(QStringLiteral("IŞIK İZİ")), QStringLiteral("ışık izi"));
    EXPECT_EQ(Collation::Upper(QStringLiteral("ışık izi")), QStringLiteral("IŞIK İZİ"));
}

// The byte keys a sort of many rows uses give the collator's order for every pair of texts, both with and
// without case, under Turkish and English rules; C orders by code units and makes none.
TEST(Collation, ByteKeysOrderAsTheCollator) {
    const QStringList texts{
        "",           " ",       "  a",       "a",          "A",         "ı",         "I",         "i",
        "İ",          "ıi",      "Iİ",        "iI",         "İı",        "ISPARTA",   "ısparta",   "isparta",
        "İSPARTA",    "c",       "ç",         "Ç",          "C",         "g",         "ğ",         "Ğ",
        "o",          "ö",       "Ö",         "s",          "ş",         "Ş",         "u",         "ü",
        "Ü",          "z",       "0",         "1",          "10",        "2",         "9a",        "a1",
        "a 1",        "a-1",     "Müşteri 1", "Müşteri 10", "müşteri 2", "MÜŞTERİ 2", "ac\u0327a", "aça",
        "\U0001F600", "e\u0301", "é",         "ß",          "ss",        "x\ty",      "Ü ü",       "Üü"};
    // Keys of many bytes a character, past the room a key is first given.
    const QStringList wide{"ǄǄǄǄǄǄǄǄǄǄǄǄa",
                           "ǄǄǄǄǄǄǄǄǄǄǄǄb",
                           "Ⅻ⅓⅓⅓⅓⅓⅓⅓⅓⅓⅓⅓⅓",
                           "漢字漢字漢字漢字漢字漢字漢字漢字",
                           QStringLiteral("ÇAĞDAŞ İNŞAAT SANAYİ VE TİCARET A.Ş. ").repeated(4),
                           QStringLiteral("ÇAĞDAŞ İNŞAAT SANAYİ VE TİCARET A.Ş. ").repeated(4) + "."};
    auto key = [](const QString& text, bool caseInsensitive) {
        std::string out = "prefix"; // keys are appended to what the buffer holds
        EXPECT_TRUE(Collation::AppendSortKey(text.toStdString(), caseInsensitive, out)) << text.toStdString();
        EXPECT_EQ(out.compare(0, 6, "prefix"), 0);
        EXPECT_EQ(out.back(), '\0');
        EXPECT_EQ(out.find('\0', 6), out.size() - 1);
        return out.substr(6);
    };
    auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    for (const QLocale& locale : {QLocale(QLocale::Turkish, QLocale::Turkey), QLocale(QLocale::English)}) {
        const LocaleScope scope(locale);
        for (bool caseInsensitive : {false, true})
            for (const QString& a : texts + wide)
                for (const QString& b : texts + wide)
                    EXPECT_EQ(sign(key(a, caseInsensitive).compare(key(b, caseInsensitive))),
                              Collation::Compare(a, b, caseInsensitive))
                        << locale.name().toStdString() << " " << a.toStdString() << " | " << b.toStdString()
                        << " case-blind " << caseInsensitive;
    }
    const LocaleScope c(QLocale::c());
    std::string out;
    EXPECT_FALSE(Collation::AppendSortKey("a", false, out));
    EXPECT_FALSE(Collation::AppendSortKey("a", true, out));
}

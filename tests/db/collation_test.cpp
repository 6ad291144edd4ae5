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

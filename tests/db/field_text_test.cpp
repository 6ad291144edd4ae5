// Numbers typed as texts into float, decimal and integer fields, under Turkish and English settings: a
// thousand separator is taken only where it groups the whole part's digits by three.
#include "data/db/qz_memory_data.h"
#include "platform/exception.h"
#include "platform/format_settings.h"

#include <gtest/gtest.h>

namespace {

// One typed number: the field it goes into, the text typed, and what the field must then hold.
struct NumberTextCase {
    const char* Field; // TUTAR float, FIYAT NUMERIC(18,2), ADET integer
    const char* Typed;
    const char* Stored; // as the invariant text reads it; null: refused, the value before kept
};

// A memory table with one row already stored, held in edit, so that each case types into the edit
// buffer while OldValue still gives the stored row.
class FieldNumberText : public ::testing::Test {
protected:
    void SetUp() override {
        // FormatSettings() is global state that each test overwrites; TearDown puts this copy back
        // so later tests see the settings as they were.
        Saved = FormatSettings();
        AddField(QStringLiteral("TUTAR"), TFieldType::ftFloat, 0);
        TField* price = AddField(QStringLiteral("FIYAT"), TFieldType::ftFMTBcd, 2);
        // Precision 18 with size 2 makes FIYAT the NUMERIC(18,2) field that the case comments
        // name.
        price->Precision = 18;
        AddField(QStringLiteral("ADET"), TFieldType::ftInteger, 0);
        Table.Open();
        Table.AppendRecord({7.5, QVariant::fromValue(TBcd::FromScaled(750, 2)), 7});
        Table.Edit();
    }
    void TearDown() override { FormatSettings() = Saved; }

    TField* AddField(const QString& Name, TFieldType Type, int Size) {
        TField* field = NewField(Type);
        field->SetFieldName(Name);
        field->SetSize(Size);
        field->SetDataSet(&Table);
        return field;
    }
    // Decimals are read through the invariant settings, so expected texts use '.' as the decimal
    // separator under either test's settings. For example, typing "1.234,56" under Turkish
    // settings reads back as "1234.56".
    QString StoredText(TField* Field) const {
        if (Field->IsBcd())
            return Field->AsBCD().ToString(InvariantFormatSettings());
        return Field->Value().toString();
    }
    // Records the field's text before the typing and catches a refusal's message. A case with a
    // Stored text must pass with no error. A null case must leave the value as it was, and its
    // message must name the field in quotes.
    void Check(const NumberTextCase& Case) {
        SCOPED_TRACE(std::string(Case.Field) + " [" + Case.Typed + "]");
        TField* field = Table.FieldByName(QString::fromLatin1(Case.Field));
        const QString before = StoredText(field);
        QString error;
        try {
            field->SetText(QString::fromUtf8(Case.Typed));
        } catch (const Exception& e) {
            error = e.Message();
        }
        if (Case.Stored) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(StoredText(field), QString::fromLatin1(Case.Stored));
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("'%1'").arg(Case.Field))) << error.toStdString();
            EXPECT_EQ(StoredText(field), before);
        }
        field->SetValue(field->OldValue()); // the next case starts from the row as stored
    }

    TFormatSettings Saved;
    TQzMemoryData Table;
};

} // namespace

TEST_F(FieldNumberText, TurkishSettingsTakeGroupsOfThreeOnly) {
    // Under these settings ',' marks the fraction and '.' may only group digits, so "1.2345" and
    // "12.5" are refused.
    FormatSettings() = TurkishFormatSettings();
    const NumberTextCase cases[] = {
        {"FIYAT", "1.234,56", "1234.56"},
        {"FIYAT", "1.234", "1234"},
        {"FIYAT", "-1.234.567,5", "-1234567.5"},
        {"FIYAT", "12,5", "12.5"},
        {"FIYAT", " 1234,56 ", "1234.56"},
        {"TUTAR", "1.234,5", "1234.5"},
        {"TUTAR", "12,5", "12.5"},
        {"FIYAT", "1234.56", nullptr}, // a decimal point is no thousand separator here
        {"FIYAT", "12.5", nullptr},
        {"TUTAR", "1234.56", nullptr},
        {"TUTAR", "12.5", nullptr},
        {"FIYAT", "1.2345", nullptr},
        {"FIYAT", "1..234", nullptr},
        {"FIYAT", ".234", nullptr},
        {"FIYAT", "1.234,5.6", nullptr},
        {"FIYAT", "12a", nullptr},
        {"TUTAR", "12a", nullptr},
        {"ADET", "12a", nullptr},
        {"ADET", "3000000000", nullptr},
        {"ADET", "1.234", "1234"}, // as "#,##0" shows it
        {"ADET", "-1.234.567", "-1234567"},
        {"ADET", "1.23", nullptr},
        {"ADET", "1234.5", nullptr},
    };
    for (const NumberTextCase& c : cases)
        Check(c);
}

TEST_F(FieldNumberText, EnglishSettingsSwapTheSeparators) {
    // The invariant settings with ',' as the thousand separator, so '.' marks the fraction.
    TFormatSettings english = InvariantFormatSettings();
    english.ThousandSeparator = QLatin1Char(',');
    FormatSettings() = english;
    const NumberTextCase cases[] = {
        {"FIYAT", "1,234.56", "1234.56"}, {"FIYAT", "1,234", "1234"},
        {"TUTAR", "12.5", "12.5"},        {"TUTAR", "1,234,567.25", "1234567.25"},
        {"FIYAT", "1234,56", nullptr},    {"FIYAT", "12,5", nullptr},
        {"TUTAR", "12,5", nullptr},
    };
    for (const NumberTextCase& c : cases)
        Check(c);
}

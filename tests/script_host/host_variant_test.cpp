// The one conversion between Qt variants and script values that fields, parameters, Qt properties and
// invoked methods share: a null is the script's Null, dates are TDateTime numbers marked as dates.
#include "data/db/variants.h"
#include "host_support.h"
#include "platform/bcd.h"
#include "platform/component.h"
#include "platform/date_time.h"
#include "script/host/qz_script_variant.h"

#include <QDateEdit>
#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using QzScriptVariant::FromVariant;
using QzScriptVariant::ToVariant;

TEST(ScriptVariant, QtValuesReachScriptsAsTheOriginalsVariantsDid) {
    const TDateTime leapDay = EncodeDate(2024, 2, 29);
    const TDateTime noon = EncodeTime(12, 30, 0, 0);
    struct Case {
        const char* Name;
        QVariant In;
        TScriptValueKind Kind;
        QString Text; // ToStr of the value, where it has one
    };
    const Case cases[] = {
        {"invalid", QVariant(), TScriptValueKind::Null, {}},
        {"null string", QVariant(QMetaType::fromType<QString>()), TScriptValueKind::Null, {}},
        {"null date", QVariant(QMetaType::fromType<QDate>()), TScriptValueKind::Null, {}},
        {"bool", QVariant(true), TScriptValueKind::Bool, {}},
        {"int64", QVariant::fromValue<qlonglong>(5000000000LL), TScriptValueKind::Int, "5000000000"},
        {"double", QVariant(2.5), TScriptValueKind::Float, {}},
        {"string", QVariant(QStringLiteral("Çorum")), TScriptValueKind::Str, "Çorum"},
        {"bytes", QVariant(QByteArray("ab\x01", 3)), TScriptValueKind::Str, QString::fromLatin1("ab\x01", 3)},
        {"date", QVariant(QDate(2024, 2, 29)), TScriptValueKind::Float, {}},
        {"date time", QVariant(QDateTime(QDate(2024, 2, 29), QTime(12, 30))), TScriptValueKind::Float, {}},
        {"time", QVariant(QTime(12, 30)), TScriptValueKind::Float, {}},
    };
    for (const Case& c : cases) {
        const TScriptValue v = FromVariant(c.In);
        EXPECT_EQ(v.Kind, c.Kind) << c.Name;
        if (!c.Text.isNull()) {
            EXPECT_EQ(v.ToStr(), c.Text) << c.Name;
        }
    }
    const TScriptValue date = FromVariant(QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(date.FloatKind(), TScriptFloatKind::Date);
    EXPECT_DOUBLE_EQ(static_cast<double>(date.ToFloat()), leapDay);
    EXPECT_DOUBLE_EQ(static_cast<double>(FromVariant(QDateTime(QDate(2024, 2, 29), QTime(12, 30))).ToFloat()),
                     leapDay + noon);
    EXPECT_DOUBLE_EQ(static_cast<double>(FromVariant(QTime(12, 30)).ToFloat()), noon);
}

TEST(ScriptVariant, ScriptValuesReachQtWithTheirType) {
    EXPECT_FALSE(ToVariant(TScriptValue::Null()).isValid());
    EXPECT_FALSE(ToVariant(TScriptValue()).isValid());
    EXPECT_EQ(ToVariant(TScriptValue::Int(7)).typeId(), QMetaType::LongLong);
    EXPECT_EQ(ToVariant(TScriptValue::Bool(true)), QVariant(true));
    EXPECT_EQ(ToVariant(TScriptValue::Str(QStringLiteral("x"))), QVariant(QStringLiteral("x")));
    EXPECT_DOUBLE_EQ(ToVariant(TScriptValue::Curr(25000)).toDouble(), 2.5);
    // a date goes back as a date-time, a plain number as a number
    const TDateTime when = EncodeDateTime(2024, 2, 29, 12, 30, 0, 0);
    const QVariant date = ToVariant(TScriptValue::Float(when, TScriptFloatKind::Date));
    ASSERT_EQ(date.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(date.toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(12, 30)));
    EXPECT_EQ(ToVariant(TScriptValue::Float(when)).typeId(), QMetaType::Double);
    // the round trip keeps a date a date
    EXPECT_EQ(FromVariant(date).FloatKind(), TScriptFloatKind::Date);
}

// A field's decimal reaches a script as a Currency when it fits one, else as an Extended, every digit kept,
// and comes back exactly (as a Double where one holds it); past 19 digits it is refused.
TEST(ScriptVariant, DecimalsKeepTheirDigitsAsCurrenciesOrExtendeds) {
    const struct {
        const char* Decimal;
        TScriptValueKind Kind;
        QMetaType::Type Back; // the type ToVariant gives back: a TBcd (UnknownType) or a Double
    } cases[] = {
        {"99999999999999.9999", TScriptValueKind::Currency, QMetaType::UnknownType},
        {"-12345678901234.5678", TScriptValueKind::Currency, QMetaType::UnknownType},
        {"0.01", TScriptValueKind::Currency, QMetaType::UnknownType},
        {"1.23456", TScriptValueKind::Float, QMetaType::Double},
        {"9999999999999999.99", TScriptValueKind::Float, QMetaType::UnknownType},
        {"-92233720368547758.08", TScriptValueKind::Float, QMetaType::UnknownType},
        {"9223372036854775807", TScriptValueKind::Float, QMetaType::UnknownType},
        {"0.1234567890123456789", TScriptValueKind::Float, QMetaType::UnknownType},
        {"1e30", TScriptValueKind::Float, QMetaType::Double},
    };
    for (const auto& c : cases) {
        const TBcd decimal = TBcd::Parse(QString::fromLatin1(c.Decimal), InvariantFormatSettings());
        const TScriptValue v = FromVariant(QVariant::fromValue(decimal));
        EXPECT_EQ(v.Kind, c.Kind) << c.Decimal;
        const QVariant back = ToVariant(v);
        if (c.Back == QMetaType::Double)
            EXPECT_EQ(back.typeId(), QMetaType::Double) << c.Decimal;
        else
            EXPECT_TRUE(back.metaType() == QMetaType::fromType<TBcd>()) << c.Decimal;
        EXPECT_EQ(VarToBcd(back), decimal) << c.Decimal;
    }
    // What an Extended of arithmetic holds goes as a Double.
    EXPECT_EQ(ToVariant(TScriptValue::Float(1.0L / 3)).typeId(), QMetaType::Double);
    EXPECT_EQ(ToVariant(TScriptValue::Float(0.1L)).typeId(), QMetaType::Double);
    for (const char* wide : {"123456789012345678901", "1234567890123456789.0123456789"})
        EXPECT_THROW(FromVariant(QVariant::fromValue(
                         TBcd::Parse(QString::fromLatin1(wide), InvariantFormatSettings()))),
                     EScriptError)
            << wide;
}

// A date editor scripts see as an object.
class TDateBox : public QDateEdit, public TComponent {};

TEST(ScriptVariant, ExecEventHandsDatesToQtMethodsAsDates) {
    THostFixture f;
    TDateBox box;
    f.Host->AddVariableObject("Box", "TObject", &box);
    ASSERT_TRUE(
        f.Compile("procedure Run;\r\nbegin\r\n"
                  "  ExecEvent(Box, 'setDate', [EncodeDate(2024, 2, 29)]);\r\n"
                  "  ExecEvent(Box, 'setDateTime', [EncodeDate(2025, 1, 2) + EncodeTime(8, 15, 0, 0)]);\r\n"
                  "end;"));
    f.Host->CallProc("Run");
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join("\n").toStdString();
    EXPECT_EQ(box.dateTime(), QDateTime(QDate(2025, 1, 2), QTime(8, 15)));
}

} // namespace

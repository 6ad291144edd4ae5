/*
 * Implements dataset fields. Each TField converts between the variant its dataset hands over and
 * its own data type, checks values before passing them on, and builds the texts editors and grids
 * show. Reads first ask StoredRow for the dataset's stored record and take typed values straight
 * from the record layout when the column's kind fits. Otherwise they fall back to the dataset's
 * raw variant and ConvertValue. Writes all end in SetValue, which enforces ReadOnly and integer
 * ranges and hands the dataset a column-ready variant. Text input accepts thousand separators only
 * where they group the whole part.
 */
#include "data/db/field.h"

#include "data/db/dataset.h"
#include "data/db/variants.h"
#include "data/db/zone_readings.h"
#include "platform/exception.h"
#include "platform/format_float.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

using enum TFieldType;

// Used while no width is set (FDisplayWidth below zero). A string of size 0 shows 20 characters,
// and a decimal of precision 9 shows 11.
int DefaultDisplayWidth(TFieldType type, int size, int precision) {
    if (IsStringType(type))
        return size > 0 ? size : 20;
    switch (type) {
    case ftSmallint:
    case ftShortint:
    case ftByte:
        return 6;
    case ftWord:
        return 5;
    case ftInteger:
    case ftAutoInc:
    case ftLongWord:
        return 11;
    case ftLargeint:
        return 15;
    case ftBoolean:
        return 5;
    case ftDate:
    case ftTime:
        return 10;
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset:
        return 18;
    case ftBCD:
    case ftFMTBcd:
        return precision > 0 ? precision + 2 : 10;
    default:
        return 10;
    }
}

// The short class text a blob shows in a grid: "(MEMO)", or "(memo)" when it is empty.
QString BlobClassText(TFieldType type, bool empty) {
    QString name = FieldTypeName(type).toUpper();
    return QLatin1Char('(') + (empty ? name.toLower() : name) + QLatin1Char(')');
}

// The formats BuiltInText uses when no DisplayFormat applies: one for dates, one for times, one
// for every other date-time type.
QString DateTimeFormatFor(TFieldType type) {
    switch (type) {
    case ftDate:
        return QStringLiteral("ddddd");
    case ftTime:
        return QStringLiteral("tt");
    default:
        return QStringLiteral("c");
    }
}

// The values an integer field of the type can hold.
std::pair<qint64, qint64> IntegerRange(TFieldType type) {
    // The default covers ftLargeint and every non-integer type with the full 64-bit range, so only
    // TryWholeNumber's own limit applies there. ftLongWord reaches 4294967295.
    switch (type) {
    case ftShortint:
        return {std::numeric_limits<qint8>::min(), std::numeric_limits<qint8>::max()};
    case ftByte:
        return {0, std::numeric_limits<quint8>::max()};
    case ftSmallint:
        return {std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
    case ftWord:
        return {0, std::numeric_limits<quint16>::max()};
    case ftInteger:
    case ftAutoInc:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    case ftLongWord:
        return {0, std::numeric_limits<quint32>::max()};
    default:
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    }
}

// Texts of these kinds are parsed as decimals by TryWholeNumber rather than converted directly.
bool IsTextVariant(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar ||
           v.typeId() == QMetaType::QByteArray;
}

// A date and time of the system's zone, as a local QDateTime would show it (a reading the zone skips at the
// offset before the skip). Qt makes a local one through the C library, which reads the zone's file again
// for each value when TZ is not set (about 4 us a value); the zone kept here answers from memory, and each
// thread keeps the offset of the stretch its last reading fell in.
QDateTime ZonedDateTime(TDateTime value) {
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    // thread_local gives each thread its own readings, so no thread ever sees another's cached
    // offset.
    thread_local TZoneReadings readings(zone);
    QDate date;
    QTime time;
    SplitAtMSec(value, date, time);
    return readings.At(date, time);
}

// A date or time field's value as its variant, cut to the millisecond.
QVariant DateTimeVariant(TFieldType type, TDateTime value) {
    // Only ftDate and ftTime become a plain QDate or QTime; date-times and timestamps become a
    // QDateTime in the system zone.
    if (type != ftDate && type != ftTime)
        return ZonedDateTime(value);
    QDate date;
    QTime time;
    SplitAtMSec(value, date, time);
    return type == ftDate ? QVariant(date) : QVariant(time);
}

// The whole number a value stands for: a text or a decimal only when it has no fraction (never wrapped
// around), a double rounded when it fits 64 bits; false when there is none.
bool TryWholeNumber(const QVariant& value, qint64& whole) {
    // " 42 " is trimmed and read as 42. "12.5" fails because rounding it to no decimals changes
    // it. TryScaled fails when the number needs more than 64 bits, so it never wraps.
    if (IsTextVariant(value) || VarIsBcd(value)) {
        TBcd decimal;
        if (VarIsBcd(value))
            decimal = value.value<TBcd>();
        else if (!TBcd::TryParse(VarToStr(value).trimmed(), decimal))
            return false;
        return decimal.Rounded(0) == decimal && decimal.TryScaled(0, whole);
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Rounds half away from zero: 2.5 becomes 3. The upper bound is exclusive because 2^63
        // itself does not fit a qint64. NaN and infinities are refused.
        const double d = std::round(value.toDouble());
        if (!std::isfinite(d) || d < -0x1p63 || d >= 0x1p63)
            return false;
        whole = static_cast<qint64>(d);
        return true;
    }
    // An unsigned value above INT64_MAX is refused instead of turning negative in the conversion.
    if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(INT64_MAX))
        return false;
    // Any other variant, such as an int or a bool, goes through VarToInt64.
    whole = VarToInt64(value);
    return true;
}

// The number's text without its thousand separators, when each of them stands before a group of three
// digits of the whole part ("-1.234.567,5", "1.234"); false when one stands anywhere else ("1234.56",
// "12.5", "1.23,4" with "." as the thousand separator).
bool WithoutGrouping(const QString& text, const TFormatSettings& settings, QString& plain) {
    const QChar group = settings.ThousandSeparator;
    plain = text;
    // The text stays unchanged and counts as read when there is no separator, when it equals the
    // decimal separator, or when it does not occur.
    if (group.isNull() || group == settings.DecimalSeparator || !text.contains(group))
        return true;
    qsizetype end = 0; // the whole part ends at the decimal separator or the exponent
    while (end < text.size() && text[end] != settings.DecimalSeparator && text[end] != QLatin1Char('e') &&
           text[end] != QLatin1Char('E'))
        ++end;
    // A group separator in the fraction or the exponent means the text is no grouped number.
    if (text.indexOf(group, end) >= 0)
        return false;
    // Skipping the sign lets "-1.234" split into "1" and "234".
    const qsizetype sign = end > 0 && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) ? 1 : 0;
    const QStringList groups = text.mid(sign, end - sign).split(group);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& digits = groups[i];
        // The first group holds one to three digits and every later group exactly three. "1234.56"
        // fails on its first group of four.
        const bool sized = i == 0 ? digits.size() >= 1 && digits.size() <= 3 : digits.size() == 3;
        if (!sized || !std::all_of(digits.begin(), digits.end(),
                                   [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            return false;
    }
    // "-1.234.567,5" becomes "-" + "1234567" + ",5".
    plain = text.left(sign) + groups.join(QString()) + text.mid(end);
    return true;
}

} // namespace

// Inline: every typed read of a value asks it first.
inline const TRecord* TField::StoredRow(TStorageKind kind) const {
    // Without a dataset there is no row, so callers take their variant path.
    if (!FDataSet)
        return nullptr;
    const TRecord* row = FDataSet->StoredRow(this);
    // The row is handed out only when the column keeps the asked kind, because the caller then
    // reads it with that kind's layout accessor.
    return row && FDataSet->FStore.Layout().Column(FColumn).Kind == kind ? row : nullptr;
}

TField::TField(TFieldType dataType, TComponent* owner) : TComponent(owner), FDataType(dataType) {
    Alignment = IsNumericType(dataType) ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
    // The float set takes the decimal separator from the settings when the field is made. A later
    // change to the settings does not update it.
    if (IsIntegerType(dataType))
        ValidChars = QStringLiteral("+-0123456789");
    else if (IsFloatType(dataType))
        ValidChars = QStringLiteral("+-0123456789Ee") + FormatSettings().DecimalSeparator;
    Currency = dataType == ftCurrency;
    if (dataType == ftAutoInc)
        AutoGenerateValue = TAutoGenerateValue::arAutoInc;
}

TField::~TField() {
    // Freeing the field takes it out of its dataset, so the dataset never keeps a pointer to a
    // freed field.
    if (FDataSet)
        FDataSet->DetachField(this);
}

void TField::SetFieldName(const QString& name) {
    FFieldName = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    if (kind == FFieldKind)
        return;
    // Detaching and reattaching makes the dataset take the field in again under its new kind. Only
    // a field that had a dataset is reattached.
    TDataSet* ds = FDataSet;
    if (ds)
        SetDataSet(nullptr);
    FFieldKind = kind;
    if (ds)
        SetDataSet(ds);
}

int TField::FieldNo() const {
    // Column 0 gives 1; a calculated or unbound field gives 0.
    return FFieldKind == TFieldKind::fkData && FColumn >= 0 ? FColumn + 1 : 0;
}

int TField::Index() const {
    return FDataSet ? FDataSet->Fields().IndexOf(this) : -1;
}

void TField::SetIndex(int index) {
    if (FDataSet)
        FDataSet->MoveField(this, index);
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet)
        return;
    // The field leaves its old dataset before it joins the new one. Passing the dataset it already
    // has does nothing.
    if (FDataSet)
        FDataSet->DetachField(this);
    if (dataSet)
        dataSet->AttachField(this);
}

int TField::DisplayWidth() const {
    return FDisplayWidth >= 0 ? FDisplayWidth : DefaultDisplayWidth(FDataType, FSize, Precision);
}

bool TField::IsNull() const {
    // A field without a dataset reads as Null.
    return !FDataSet || FDataSet->GetFieldIsNull(this);
}

QVariant TField::Value() const {
    if (!FDataSet)
        return {};
    // A stored row is read where it lies. Otherwise the dataset's raw variant is converted.
    if (const TRecord* row = FDataSet->StoredRow(this))
        return StoredValue(row);
    QVariant raw = FDataSet->GetFieldRaw(this);
    if (IsBcd() && VarIsBcd(raw))
        return raw; // a decimal read as one: a second copy would cost another allocation
    return ConvertValue(raw);
}

QVariant TField::StoredValue(const TRecord* row) const {
    const TRecordLayout& layout = FDataSet->FStore.Layout();
    if (layout.IsNull(row, FColumn))
        return {};
    // The kinds a column keeps for its field's own type go straight into the variant; any other pair takes
    // the conversion.
    switch (layout.Column(FColumn).Kind) {
    case TStorageKind::Int:
        // A scaled integer column holds a decimal and is read as a TBcd. Unscaled integers give 64
        // bits only for ftLargeint and ftLongWord, whose values can exceed int; every other
        // integer type becomes int.
        if (IsBcd() && layout.Column(FColumn).Scale)
            return QVariant::fromValue(layout.Bcd(row, FColumn));
        if (IsIntegerType(FDataType) && !layout.Column(FColumn).Scale) {
            const qint64 value = layout.Int(row, FColumn);
            if (FDataType == ftLargeint || FDataType == ftLongWord)
                return static_cast<qlonglong>(value);
            return static_cast<int>(value);
        }
        break;
    case TStorageKind::Float:
        // Float columns of date-time fields hold day numbers.
        if (IsDateTimeType(FDataType))
            return DateTimeVariant(FDataType, layout.Float(row, FColumn));
        if (IsFloatType(FDataType) && !IsBcd())
            return layout.Float(row, FColumn);
        break;
    case TStorageKind::Text:
        if (IsStringType(FDataType) || IsTextBlobType(FDataType))
            return layout.String(row, FColumn);
        break;
    case TStorageKind::Bytes:
        break;
    }
    // Any other pairing of column kind and field type takes the raw value through ConvertValue.
    return ConvertValue(layout.Raw(row, FColumn));
}

QVariant TField::OldValue() const {
    return FDataSet ? ConvertValue(FDataSet->GetOldFieldRaw(this)) : QVariant();
}

void TField::SetValue(const QVariant& value) {
    if (!FDataSet)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(FFieldName));
    // ReadOnly blocks writes except while the dataset edits search keys or works out calculated
    // fields.
    if (ReadOnly && FDataSet->State() != TDataSetState::dsSetKey &&
        FDataSet->State() != TDataSetState::dsCalcFields)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(DisplayName()));
    // Integers are checked first, so a fraction or out-of-range value is refused rather than cut
    // by VarToInt64. ToColumnRaw then gives the value the column's form.
    const QVariant converted = IsIntegerType(FDataType) ? CheckedInteger(value) : ConvertValue(value);
    FDataSet->SetFieldRaw(this, FDataSet->ToColumnRaw(this, converted));
}

QVariant TField::CheckedInteger(const QVariant& value) const {
    // Null passes through unchecked and clears the field.
    if (VarIsNull(value))
        return {};
    qint64 whole = 0;
    if (!TryWholeNumber(value, whole))
        throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                 .arg(VarToStr(value), DisplayName()));
    // 40000 for an ftSmallint lies above 32767, so it is refused with the range -32768 to 32767.
    const auto [low, high] = IntegerRange(FDataType);
    if (whole < low || whole > high)
        throw EDatabaseError(
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(VarToStr(value).trimmed(), DisplayName())
                .arg(low)
                .arg(high));
    return ConvertValue(static_cast<qlonglong>(whole));
}

QVariant TField::ConvertValue(const QVariant& value) const {
    if (VarIsNull(value))
        return {};
    // A QString is kept as it is; any other value becomes its text.
    if (IsStringType(FDataType) || IsTextBlobType(FDataType))
        return value.typeId() == QMetaType::QString ? value : QVariant(VarToStr(value));
    if (IsIntegerType(FDataType)) {
        const qint64 v = VarToInt64(value);
        // ftLargeint and ftLongWord keep 64 bits; the other integer types become int.
        if (FDataType == ftLargeint || FDataType == ftLongWord)
            return static_cast<qlonglong>(v);
        return static_cast<int>(v);
    }
    if (IsBcd())
        return QVariant::fromValue(VarToBcd(value));
    if (IsFloatType(FDataType))
        return VarToFloat(value);
    switch (FDataType) {
    case ftBoolean:
        return VarToBool(value);
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset:
        return DateTimeVariant(FDataType, VarToDateTime(value));
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        // A text stored in a binary field becomes its UTF-8 bytes.
        return value.typeId() == QMetaType::QString ? QVariant(value.toString().toUtf8())
                                                    : QVariant(value.toByteArray());
    default:
        // Types not listed pass through unchanged.
        return value;
    }
}

QString TField::AsString() const {
    // A decimal's text comes from its TBcd, so every digit shows.
    if (IsBcd())
        return IsNull() ? QString() : AsBCD().ToString();
    if (const TRecord* row = StoredRow(TStorageKind::Text);
        row && (IsStringType(FDataType) || IsTextBlobType(FDataType))) {
        const TRecordLayout& layout = FDataSet->FStore.Layout();
        return layout.IsNull(row, FColumn) ? QString() : layout.String(row, FColumn);
    }
    const QVariant v = Value();
    if (VarIsNull(v))
        return {};
    switch (FDataType) {
    case ftBoolean: {
        // DisplayValues "Yes;No" makes true read "Yes". Without a second part, false reads as an
        // empty text.
        const QStringList parts =
            (DisplayValues.isEmpty() ? QStringLiteral("True;False") : DisplayValues).split(QLatin1Char(';'));
        return v.toBool() ? parts.value(0) : parts.value(1);
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        return QString::fromUtf8(v.toByteArray());
    default:
        return VarToStr(v);
    }
}

void TField::SetAsString(const QString& value) {
    // An empty text clears a non-string, non-blob field to Null. Strings and blobs store the empty
    // text.
    if (value.isEmpty() && !IsStringType(FDataType) && !IsBlobType(FDataType)) {
        Clear();
        return;
    }
    if (FDataType == ftBoolean) {
        const QStringList parts =
            (DisplayValues.isEmpty() ? QStringLiteral("True;False") : DisplayValues).split(QLatin1Char(';'));
        // The two texts are matched without regard to case. Anything else is left to VarToBool.
        if (value.compare(parts.value(0), Qt::CaseInsensitive) == 0)
            SetValue(true);
        else if (value.compare(parts.value(1), Qt::CaseInsensitive) == 0)
            SetValue(false);
        else
            SetValue(VarToBool(value));
        return;
    }
    if (IsDateTimeType(FDataType)) {
        TDateTime dt = FDataType == ftDate   ? StrToDate(value)
                       : FDataType == ftTime ? StrToTime(value)
                                             : StrToDateTime(value);
        SetAsDateTime(dt);
        return;
    }
    SetValue(value);
}

int TField::AsInteger() const {
    // AsLargeInt's 64-bit value is cut to int.
    return static_cast<int>(AsLargeInt());
}
void TField::SetAsInteger(int value) {
    SetValue(value);
}
qint64 TField::AsLargeInt() const {
    if (const TRecord* row = StoredRow(TStorageKind::Int);
        row && IsIntegerType(FDataType) && !FDataSet->FStore.Layout().Column(FColumn).Scale) {
        const TRecordLayout& layout = FDataSet->FStore.Layout();
        // Null reads as 0 on this path and through VarToInt64 alike.
        if (layout.IsNull(row, FColumn))
            return 0;
        const qint64 value = layout.Int(row, FColumn);
        return FDataType == ftLargeint || FDataType == ftLongWord ? value : static_cast<int>(value);
    }
    return VarToInt64(Value());
}
void TField::SetAsLargeInt(qint64 value) {
    SetValue(static_cast<qlonglong>(value));
}
double TField::AsFloat() const {
    if (const TRecord* row = StoredRow(TStorageKind::Float); row && IsFloatType(FDataType) && !IsBcd()) {
        const TRecordLayout& layout = FDataSet->FStore.Layout();
        return layout.IsNull(row, FColumn) ? 0 : layout.Float(row, FColumn);
    }
    return VarToFloat(Value());
}
void TField::SetAsFloat(double value) {
    SetValue(value);
}
TBcd TField::AsBCD() const {
    // A decimal column keeps scaled integers. Null reads as an empty TBcd.
    if (const TRecord* row = StoredRow(TStorageKind::Int); row && IsBcd()) {
        const TRecordLayout& layout = FDataSet->FStore.Layout();
        return layout.IsNull(row, FColumn) ? TBcd() : layout.Bcd(row, FColumn);
    }
    // Without a stored row, the raw value is converted to a decimal; without a dataset, the result
    // is an empty TBcd.
    return FDataSet ? VarToBcd(ConvertValue(FDataSet->GetFieldRaw(this))) : TBcd();
}
void TField::SetAsBCD(const TBcd& value) {
    SetValue(QVariant::fromValue(value));
}
bool TField::AsBoolean() const {
    return VarToBool(Value());
}
void TField::SetAsBoolean(bool value) {
    SetValue(value);
}

TDateTime TField::AsDateTime() const {
    if (!FDataSet)
        return 0;
    // Dates are kept as day numbers: read them without the detour through QDateTime.
    if (const TRecord* row = StoredRow(TStorageKind::Float); row && IsDateTimeType(FDataType)) {
        const TRecordLayout& layout = FDataSet->FStore.Layout();
        // Cut to the millisecond, as the variant reads are. Null reads as 0.
        return layout.IsNull(row, FColumn) ? 0 : TruncToMSec(layout.Float(row, FColumn));
    }
    const QVariant raw = FDataSet->GetFieldRaw(this);
    // A raw double of a date-time field is already a day number, so no QDateTime is built.
    if (raw.typeId() == QMetaType::Double && IsDateTimeType(FDataType))
        return TruncToMSec(raw.toDouble());
    return VarToDateTime(Value());
}

void TField::SetAsDateTime(TDateTime value) {
    // Each type gets the variant ConvertValue expects: a QDate, a QTime or a QDateTime.
    switch (FDataType) {
    case ftDate:
        SetValue(DateTimeToQDate(value));
        break;
    case ftTime:
        SetValue(DateTimeToQTime(value));
        break;
    default:
        SetValue(DateTimeToQDateTime(value));
    }
}

QByteArray TField::AsBytes() const {
    const QVariant v = Value();
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

void TField::SetAsBytes(const QByteArray& value) {
    if (IsStringType(FDataType) || IsTextBlobType(FDataType))
        SetValue(QString::fromUtf8(value));
    else
        SetValue(value);
}

QString TField::GetText(bool displayText) const {
    // OnGetText takes the place of the built-in text entirely. The cast is needed because the
    // event's Sender is not const.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField*>(this), text, displayText);
        return text;
    }
    return BuiltInText(displayText);
}

QString TField::BuiltInText(bool displayText) const {
    // A grid shows a blob's class text; an editor gets its content.
    if (IsBlobType(FDataType))
        return displayText ? BlobClassText(FDataType, IsNull()) : AsString();
    if (IsNull())
        return {};
    // Display text uses DisplayFormat. Edit text uses EditFormat, or DisplayFormat when EditFormat
    // is empty.
    const QString& format = displayText || EditFormat.isEmpty() ? DisplayFormat : EditFormat;
    if (IsIntegerType(FDataType))
        return format.isEmpty() ? IntToStr(AsLargeInt())
                                : FormatFloat(format, static_cast<double>(AsLargeInt()));
    if (IsBcd()) {
        const TBcd value = AsBCD();
        if (!format.isEmpty())
            return FormatFloat(format, value);
        // Currency formatting applies only to display text, with the settings' currency decimals.
        if (displayText && Currency)
            return FloatToStrF(value, ffCurrency, TBcd::MaxPrecision, FormatSettings().CurrencyDecimals);
        return value.ToString();
    }
    if (IsFloatType(FDataType)) {
        if (!format.isEmpty())
            return FormatFloat(format, AsFloat());
        if (displayText && Currency)
            return FloatToStrF(AsFloat(), ffCurrency, 15, FormatSettings().CurrencyDecimals);
        // Without a format, a float shows in general form with up to 15 digits.
        return FloatToStrF(AsFloat(), ffGeneral, 15, 0);
    }
    if (IsDateTimeType(FDataType))
        return FormatDateTime(displayText && !DisplayFormat.isEmpty() ? DisplayFormat
                                                                      : DateTimeFormatFor(FDataType),
                              AsDateTime());
    return AsString();
}

void TField::SetText(const QString& text) {
    if (OnSetText)
        OnSetText(this, text);
    else
        SetBuiltInText(text);
}

void TField::SetBuiltInText(const QString& text) {
    // A blank float text falls through to SetAsString, which clears the field.
    if (IsFloatType(FDataType) && !text.trimmed().isEmpty()) {
        SetNumberText(text.trimmed());
        return;
    }
    // A whole number shown with its groups ("#,##0": "1.234") is taken back as it is shown.
    QString plain;
    // "1.234" under "." grouping is stored as 1234. Text that is no grouping, such as "12.5", goes
    // on unchanged, and CheckedInteger refuses it.
    if (IsIntegerType(FDataType) && WithoutGrouping(text.trimmed(), FormatSettings(), plain)) {
        SetAsString(plain);
        return;
    }
    SetAsString(text);
}

// Edit texts may carry thousand separators as they are shown ("1.234,56"). A separator anywhere else is
// no grouping: under Turkish settings "1234.56" is a mistyped decimal point, and reading it without the
// point would store a value a hundred times too big.
void TField::SetNumberText(const QString& text) {
    const TFormatSettings& settings = FormatSettings();
    QString plain;
    bool read = WithoutGrouping(text, settings, plain);
    TBcd decimal;
    double value = 0;
    if (read)
        read = IsBcd() ? TBcd::TryParse(plain, decimal, settings) : TryStrToFloat(plain, value, settings);
    if (!read)
        throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                                 .arg(text, DisplayName()));
    if (IsBcd())
        SetAsBCD(decimal);
    else
        SetValue(value);
}

TField* NewField(TFieldType dataType, TComponent* owner) {
    return new TField(dataType, owner);
}

TField* NewFieldLike(const TField& source, TFieldType dataType, TComponent* owner) {
    // ftUnknown keeps the source's own type.
    TField* f = NewField(dataType == TFieldType::ftUnknown ? source.DataType() : dataType, owner);
    f->SetFieldName(source.FieldName());
    f->SetSize(source.Size());
    f->Precision = source.Precision;
    f->Origin = source.Origin;
    f->SetDisplayLabel(source.DisplayLabel());
    // The resolved width is copied, so a source's default width becomes an explicit width of the
    // copy.
    f->SetDisplayWidth(source.DisplayWidth());
    f->DisplayFormat = source.DisplayFormat;
    f->EditFormat = source.EditFormat;
    f->DisplayValues = source.DisplayValues;
    f->Visible = source.Visible;
    f->Alignment = source.Alignment;
    f->Currency = source.Currency;
    return f;
}

TField* NewFieldFromDef(const TFieldDef& def) {
    TField* field = NewField(def.DataType);
    field->SetFieldName(def.Name);
    field->SetSize(field->IsBcd() ? def.Scale : def.Size); // a decimal's size is its count of decimals
    field->Precision = def.Precision;
    field->Required = def.Required;
    field->ReadOnly = def.ReadOnly;
    field->Origin = def.Origin();
    // The key flag is added to the default update and where flags.
    if (def.InKey)
        field->ProviderFlags |= pfInKey;
    if (def.AutoInc)
        field->AutoGenerateValue = TAutoGenerateValue::arAutoInc;
    return field;
}

TField* TFields::FindField(const QString& name) const {
    // The first match wins when two fields share a name in different case.
    for (TField* f : FItems)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* TFields::FieldByName(const QString& name) const {
    if (TField* f = FindField(name))
        return f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

int TFields::IndexOf(const TField* field) const {
    // A field that is not in the list gives -1.
    auto it = std::find(FItems.begin(), FItems.end(), field);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

/*
 * Groups a dataset's records in memory. Walk puts the source on each row in turn, and AddCurrent
 * builds a key from the group field and looks it up in FIndex, which maps each key to its index in
 * FGroups. A new key appends a TGroup whose group value is made once, from the first record that
 * had that key. Each record then adds to every value column's sum or count, and Fill writes one
 * table record per group through GroupValue and Result.
 */
#include "ui/reports/grf_memory_grouping.h"

#include "data/db/dataset.h"
#include "platform/date_time.h"

#include <QDate>
#include <cmath>

namespace {

// Time-only fields are kept out, so they are not grouped by day.
bool IsDateField(const TField* Field) {
    return IsDateTimeType(Field->DataType()) && Field->DataType() != TFieldType::ftTime;
}

} // namespace

QString GrfPeriodKey(int AnalizTipi, double Tarih) {
    // Zero and negative dates give no key, so their label stays empty.
    if (Tarih <= 0)
        return {};
    int year = 0, month = 0, day = 0;
    DecodeDate(Tarih, year, month, day);
    // Pads to two digits: 7 becomes "07".
    auto two = [](int N) { return QStringLiteral("%1").arg(N, 2, 10, QLatin1Char('0')); };
    const QString kind = QString::number(AnalizTipi);
    switch (AnalizTipi) {
    case 0:
        // 5 March 2024 gives "0" + "2024" + "03" + "05" = "020240305".
        return kind + QString::number(year) + two(month) + two(day);
    case 1: {
        // The ISO week, with the year and month of its Thursday.
        const TDateTime thursday = std::floor(Tarih) - (DayOfTheWeek(Tarih) - 1) + 3;
        int weekYear = 0, weekMonth = 0, d = 0;
        DecodeDate(thursday, weekYear, weekMonth, d);
        return kind + QString::number(weekYear) + two(DateTimeToQDate(thursday).weekNumber()) +
               two(weekMonth);
    }
    case 2:
        return kind + QString::number(year) + two(month);
    case 3:
        // Quarter from month: August gives (8 - 1) / 3 + 1 = 3.
        return kind + QString::number(year) + QString::number((month - 1) / 3 + 1);
    case 4:
        return kind + QString::number(year) + (month <= 6 ? u'1' : u'2');
    case 5:
        return kind + QString::number(year);
    default:
        return {};
    }
}

qint64 GrfPeriodNumber(int AnalizTipi, double Tarih) {
    // Floor drops the time, so type 0 numbers whole days.
    const qint64 day = static_cast<qint64>(std::floor(Tarih));
    int year = 0, month = 0, d = 0;
    DecodeDate(Tarih, year, month, d);
    switch (AnalizTipi) {
    case 0:
        return day;
    case 1: {
        int weekYear = 0;
        // weekNumber also fills the ISO week-year, so early-January days that fall in the previous
        // year's last week keep that year. Times 100 leaves room for week 53.
        const int week = DateTimeToQDate(Tarih).weekNumber(&weekYear);
        return qint64(weekYear) * 100 + week;
    }
    case 2:
        return qint64(year) * 100 + month;
    case 3:
        return qint64(year) * 10 + (month - 1) / 3 + 1;
    case 4:
        return qint64(year) * 10 + (month <= 6 ? 1 : 2);
    default:
        // Type 5, and any type not listed, groups by year.
        return year;
    }
}

bool TGrfMemoryGrouping::TKey::operator==(const TKey& Other) const {
    return Kind == Other.Kind && Int == Other.Int && Float == Other.Float && Text == Other.Text;
}

size_t TGrfMemoryGrouping::TKeyHash::operator()(const TKey& Key) const {
    switch (Key.Kind) {
    case TKey::kInt:
        return std::hash<qint64>()(Key.Int);
    case TKey::kFloat:
        return std::hash<double>()(Key.Float);
    case TKey::kText:
        return qHash(Key.Text);
    default:
        // Every null key hashes to 0 and compares equal, so all null records share one group.
        return 0;
    }
}

TGrfMemoryGrouping::TGrfMemoryGrouping(TField* GroupField, int AnalizTipi,
                                       std::vector<TGrfGrupDeger> Degerler)
    : FGroupField(GroupField), FAnalizTipi(AnalizTipi), FDateGroup(IsDateField(GroupField)),
      FDegerler(std::move(Degerler)) {}

TGrfMemoryGrouping::~TGrfMemoryGrouping() = default;

// The key of the group field's current value; Moment keeps the date a period or day group is made of.
TGrfMemoryGrouping::TKey TGrfMemoryGrouping::KeyOf(double& Moment) const {
    TKey key;
    if (FGroupField->IsNull())
        return key;
    const bool analysis = FAnalizTipi >= 0 && FAnalizTipi <= 7;
    // Date fields and every analysis type read the value as a date-time and give an integer key.
    // Only this branch sets Moment, which GroupValueOf needs.
    if (FDateGroup || analysis) {
        Moment = FGroupField->AsDateTime();
        key.Kind = TKey::kInt;
        if (FAnalizTipi == 6)
            key.Int = HourOf(Moment);
        else if (FAnalizTipi == 7)
            key.Int = DayOfTheWeek(Moment);
        else if (analysis)
            key.Int = GrfPeriodNumber(FAnalizTipi, Moment);
        else
            key.Int = qint64(std::floor(Moment));
        return key;
    }
    const TFieldType type = FGroupField->DataType();
    // Booleans group as integers.
    if (IsIntegerType(type) || type == TFieldType::ftBoolean) {
        key.Kind = TKey::kInt;
        key.Int = FGroupField->AsLargeInt();
    } else if (IsFloatType(type)) {
        key.Kind = TKey::kFloat;
        key.Float = FGroupField->AsFloat();
    } else {
        key.Kind = TKey::kText;
        key.Text = FGroupField->AsString();
    }
    return key;
}

// What the group column holds for a new group: nothing for a null; the hour (6), the weekday (7); the
// period key the database's period function writes (0 to 5), so that both ways give the same table; the
// day of a date-time; else the field's value.
QVariant TGrfMemoryGrouping::GroupValueOf(const TKey& Key, double Moment) const {
    if (Key.Kind == TKey::kNull)
        return {};
    if (FAnalizTipi == 6 || FAnalizTipi == 7)
        return int(Key.Int);
    // Types 0 to 5 keep the period key text, not the period number: a May 2024 date under type 2
    // holds "2202405".
    if (FAnalizTipi >= 0 && FAnalizTipi <= 5)
        return GrfPeriodKey(FAnalizTipi, Moment);
    // A date without an analysis type holds its day, with the time dropped.
    if (FDateGroup || (FAnalizTipi >= 0 && FAnalizTipi <= 7))
        return std::floor(Moment);
    return FGroupField->Value();
}

void TGrfMemoryGrouping::AddCurrent() {
    double moment = 0;
    TKey key = KeyOf(moment);
    // try_emplace stores the next index only for a new key; a known key keeps its index and added
    // is false.
    auto [it, added] = FIndex.try_emplace(key, GroupCount());
    if (added) {
        TGroup group;
        group.Value = GroupValueOf(key, moment);
        // Sums start at zero, but Summed stays false until a non-null value arrives, so the result
        // stays null until then.
        group.Sums.assign(FDegerler.size(), TBcd());
        group.Counts.assign(FDegerler.size(), 0);
        group.Summed.assign(FDegerler.size(), false);
        FGroups.push_back(std::move(group));
    }
    TGroup& group = FGroups[size_t(it->second)];
    for (size_t i = 0; i < FDegerler.size(); ++i) {
        const TGrfGrupDeger& d = FDegerler[i];
        // Any kind other than 1 counts every record, whether null or not.
        if (d.IslemTuru != 1) {
            ++group.Counts[i];
        } else if (!d.Field->IsNull()) {
            group.Sums[i] += d.Field->AsBCD();
            group.Summed[i] = true;
        }
    }
}

bool TGrfMemoryGrouping::Walk(TDataSet& Source, const std::function<bool(int Percent)>& Progress) {
    // Last comes first so that every row is fetched before ViewCount is read.
    Source.Last();
    const int count = Source.ViewCount();
    int shown = -1;
    for (int row = 0; row < count; ++row) {
        {
            // The scope holds the source on this row while AddCurrent reads its fields.
            const TDataSet::TRowScope scope(Source, row);
            AddCurrent();
        }
        // Checked after every add, so the walk stops at the record that makes MaxGroups + 1
        // groups.
        if (TooManyGroups())
            return false;
        // Rounded: 3 rows give 33, 67 and 100. Progress hears only changed values.
        const int percent = static_cast<int>(std::lround(double(row + 1) * 100 / count));
        if (Progress && percent != shown) {
            shown = percent;
            if (!Progress(percent))
                return false;
        }
    }
    return true;
}

QVariant TGrfMemoryGrouping::Result(int Group, int Deger) const {
    const TGroup& group = FGroups[size_t(Group)];
    const size_t i = size_t(Deger);
    if (FDegerler[i].IslemTuru != 1)
        return group.Counts[i];
    return group.Summed[i] ? QVariant::fromValue(group.Sums[i]) : QVariant();
}

void TGrfMemoryGrouping::Fill(TDataSet& Table, TField& GroupColumn,
                              const std::vector<TField*>& ValueColumns) const {
    for (int g = 0; g < GroupCount(); ++g) {
        Table.Append();
        const QVariant& value = GroupValue(g);
        // Day groups hold a double; a date-time column takes it through SetAsDateTime, and any
        // other column takes the variant as it is.
        if (value.isValid() && value.typeId() == QMetaType::Double && IsDateTimeType(GroupColumn.DataType()))
            GroupColumn.SetAsDateTime(value.toDouble());
        else
            GroupColumn.SetValue(value);
        // Stops at the shorter of the two lists.
        for (size_t i = 0; i < ValueColumns.size() && i < FDegerler.size(); ++i)
            ValueColumns[i]->SetValue(Result(g, int(i)));
        Table.Post();
    }
}

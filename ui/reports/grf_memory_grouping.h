#pragma once

#include "platform/bcd.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <unordered_map>
#include <vector>

class TDataSet;
class TField;

// A value column of the grouping: the source field and the kind (1 sum, anything else a count).
struct TGrfGrupDeger {
    TField* Field = nullptr;
    int IslemTuru = 1;
};

// Groups the records of a dataset in memory the way the grouped query does on the server: one group per
// value of the group field (per day for date-times), per period (types 0 to 5, held as the period key the
// database's period function writes), per hour (6) or per weekday (7, Monday = 1); a null group value is a
// group of its own. A sum adds the non-null values and stays null while there is none; a
// count counts every record. Groups keep the order in which they were met.
class TGrfMemoryGrouping {
public:
    TGrfMemoryGrouping(TField* GroupField, int AnalizTipi, std::vector<TGrfGrupDeger> Degerler);
    ~TGrfMemoryGrouping();

    // Adds the record the source fields now read.
    void AddCurrent();
    // Walks every record of the source from the first (all of them fetched first); Progress hears the
    // percentage whenever it grows and stops the walk by answering false. Returns whether the walk ended.
    // With MaxGroups set, the walk also stops as soon as there are more groups than that (TooManyGroups).
    bool Walk(TDataSet& Source, const std::function<bool(int Percent)>& Progress = {});
    int MaxGroups = 0;
    bool TooManyGroups() const { return MaxGroups > 0 && GroupCount() > MaxGroups; }

    int GroupCount() const { return static_cast<int>(FGroups.size()); }
    // The group value of a group (null, the day, the hour, the weekday or the field's value).
    const QVariant& GroupValue(int Group) const { return FGroups[size_t(Group)].Value; }
    // A value column's result for a group: the sum (null when nothing was added) or the count.
    QVariant Result(int Group, int Deger) const;

    // Appends one record per group to the table: its group column and its value columns in order.
    void Fill(TDataSet& Table, TField& GroupColumn, const std::vector<TField*>& ValueColumns) const;

private:
    struct TKey {
        enum TKind : unsigned char { kNull, kInt, kFloat, kText } Kind = kNull;
        qint64 Int = 0;
        double Float = 0;
        QString Text;
        bool operator==(const TKey& Other) const;
    };
    struct TKeyHash {
        size_t operator()(const TKey& Key) const;
    };
    struct TGroup {
        QVariant Value;
        std::vector<TBcd> Sums; // exact, as the grouped query's SUM
        std::vector<qint64> Counts;
        std::vector<bool> Summed;
    };

    TKey KeyOf(double& Moment) const;
    QVariant GroupValueOf(const TKey& Key, double Moment) const;

    TField* FGroupField;
    int FAnalizTipi;
    bool FDateGroup;
    std::vector<TGrfGrupDeger> FDegerler;
    std::vector<TGroup> FGroups;
    std::unordered_map<TKey, int, TKeyHash> FIndex;
};

// The period key of a date as the database's period function ANALIZGUNBUL writes it: the kind digit, the
// year, then the month and day (0), the ISO week and its Thursday's month (1), the month (2), the quarter
// (3) or the half (4); empty for a date not above 0.
QString GrfPeriodKey(int AnalizTipi, double Tarih);
// The number of a date's period, equal for two dates exactly when their period labels are: the day, the
// ISO week (with its year), the month, quarter, half-year or year.
qint64 GrfPeriodNumber(int AnalizTipi, double Tarih);

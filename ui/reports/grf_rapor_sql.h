#pragma once

#include "foundation/widgets/qz_genel_cmp.h"

#include <QString>
#include <vector>

// The grouped query of a graphic report, built as text for each engine. Names in it come only from the
// resolved fields of the grid's dataset and must be column references; anything else has no query (the
// report then groups in memory).

// The grouped table's group column, whatever the analysis type.
inline const QString GrfGroupColumn = QStringLiteral("GRUPFIELD");
// The width of a period key ("1" + year + week + month).
constexpr int GrfPeriodKeySize = 20;

// Analysis types of a report.
enum TGrfAnalizTipi : int {
    atYok = -1,
    atGunluk = 0,
    atHaftalik = 1,
    atAylik = 2,
    at3Aylik = 3,
    at6Aylik = 4,
    atYillik = 5,
    atSaatlik = 6,
    atHaftaninGunu = 7,
};

// One value column: the source column (an origin "TABLE.FIELD" or a field name), the grouped table's
// field it fills, and the kind (1 sum, anything else a count of records).
struct TGrfSqlDeger {
    QString Column;
    QString Alias;
    int IslemTuru = 1;
};

// The group column: the source column, the analysis type and, for type -1, whether the source holds
// date-times (then it groups per day, as the grouping in memory does).
struct TGrfSqlGrup {
    QString Column;
    int AnalizTipi = atYok;
    bool DayOnly = false;
};

// "NAME" or "TABLE.NAME" of identifiers.
bool IsGrfColumnRef(const QString& Name);

// The text after the first FROM that stands as a word with blanks (or line breaks) around it, searched
// without regard to case; empty when there is none.
QString GrfFromPart(const QString& Sql);

// The grouped SELECT over From for the engine; empty when a name is no column reference, there is no
// value or the type has no query (above 7).
QString GrfGroupedSql(TDatabaseType Engine, const TGrfSqlGrup& Grup,
                      const std::vector<TGrfSqlDeger>& Degerler, const QString& From);

#pragma once

// The types of TQzGenelCmp's data helper families. The component's header declares them without their
// values (it may not depend on data/); code that calls those members includes this header.

#include <QString>
#include <QStringList>

// Which kind of date literal SQLTarihCevir builds: the component's DBDateType, date and time, or date only.
enum class TQzGenelDateType { adtDefault, adtTimeStamp, adtDateOrTime };

// The comparison SQLFiltreKodOlustur builds the right-hand side of.
enum class TSQLFilterTypeA {
    sftEsitA,
    sftKucukA,
    sftBuyukA,
    sftEsitDegilA,
    sftKucukEsitA,
    sftBuyukEsitA,
    sftLike1A,
    sftNotLike1A,
    sftLike2A,
    sftNotLike2A,
    sftIsNullA,
    sftIsNotNullA
};

// The SQL Server release an engine version text ("15.0.2000.5") stands for.
enum class TMSSQLDBEnginge {
    msDBEngVrsOther,
    msDBEngVrs2005,
    msDBEngVrs2008,
    msDBEngVrs2012,
    msDBEngVrs2014,
    msDBEngVrs2016,
    msDBEngVrs2017,
    msDBEngVrs2017Over
};

// The states DsKontrol asks about: edit or insert, edit only, insert only.
enum class TDsKontrolStateA { dksEditInsert, dksEdit, dksInsert };

// One column a grid shows for a user-defined extra field.
struct TOzelAlanKolon {
    QString FieldName;
    QString Caption;
    int Width = -1;        // -1: the grid's default
    int DropDownRows = -1; // -1: the grid's default
    QStringList PickList;
};

// What OzelAlanTanimCreate needs of a data grid: a column added for a field. The grid of the UI layer
// implements it; data/ cannot know the grid itself.
class IOzelAlanGrid {
public:
    virtual ~IOzelAlanGrid() = default;
    virtual void AddOzelAlanColumn(const TOzelAlanKolon& Column) = 0;
};

#include "ui/reports/grf_rapor_sql.h"

#include "data/sql_builders.h"

#include <QRegularExpression>

bool IsGrfColumnRef(const QString& Name) {
    const QStringList parts = Name.split(u'.');
    return parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), IsSqlIdentifier);
}

QString GrfFromPart(const QString& Sql) {
    static const QRegularExpression from(QStringLiteral("\\sFROM\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(Sql);
    return match.hasMatch() ? Sql.mid(match.capturedEnd()) : QString();
}

namespace {

// The expression the rows are grouped by; empty for a type without a query.
QString GroupExpression(TDatabaseType Engine, const TGrfSqlGrup& Grup) {
    const bool mssql = Engine == TDatabaseType::dbtSQLServer;
    const QString& g = Grup.Column;
    const int t = Grup.AnalizTipi;
    if (t < 0)
        return Grup.DayOnly ? QStringLiteral("CAST(%1 AS DATE)").arg(g) : g;
    if (t <= atYillik)
        // The suite's period function; on SQL Server it lives in the dbo schema under the name the
        // dialect rewriting gives it.
        return mssql ? QStringLiteral("dbo.ANALIZGUNBUL1(%1,COALESCE(%2,0))").arg(t).arg(g)
                     : QStringLiteral("ANALIZGUNBUL(%1,%2)").arg(t).arg(g);
    if (t == atSaatlik)
        return mssql ? QStringLiteral("DATEPART(HOUR, %1)").arg(g)
                     : QStringLiteral("EXTRACT(HOUR FROM %1)").arg(g);
    if (t == atHaftaninGunu)
        // Monday is 1 and Sunday 7 on both engines, whatever the server's first day of the week.
        return mssql ? QStringLiteral("(DATEPART(WEEKDAY, %1) + @@DATEFIRST + 5) % 7 + 1").arg(g)
                     : QStringLiteral("MOD(EXTRACT(WEEKDAY FROM %1) + 6, 7) + 1").arg(g);
    return {};
}

} // namespace

QString GrfGroupedSql(TDatabaseType Engine, const TGrfSqlGrup& Grup,
                      const std::vector<TGrfSqlDeger>& Degerler, const QString& From) {
    if (!IsGrfColumnRef(Grup.Column) || Degerler.empty() || From.trimmed().isEmpty())
        return {};
    QStringList select;
    for (const TGrfSqlDeger& d : Degerler) {
        if (!IsGrfColumnRef(d.Column) || !IsSqlIdentifier(d.Alias))
            return {};
        // Every record counts, null or not, as it does when the rows are grouped in memory.
        select << (d.IslemTuru == 1 ? QStringLiteral("SUM(%1) %2").arg(d.Column, d.Alias)
                                    : QStringLiteral("COUNT(*) %1").arg(d.Alias));
    }
    const QString group = GroupExpression(Engine, Grup);
    if (group.isEmpty())
        return {};
    const QString as =
        Engine == TDatabaseType::dbtSQLServer && Grup.AnalizTipi >= 0 && Grup.AnalizTipi <= atYillik
            ? QStringLiteral("As")
            : QStringLiteral("AS");
    return QStringLiteral("SELECT %1 %2 %3, %4 FROM %5 GROUP BY %1")
        .arg(group, as, GrfGroupColumn, select.join(u','), From);
}

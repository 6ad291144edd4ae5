// TQzGenelCmp: SQL literals and fragments for both engines, alias and schema rewriting, aggregate wrappers.
#include "data/db/field.h"
#include "data/db/sql_lexer.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/qz_ib_query.h"
#include "data/sql_builders.h"
#include "data/sql_dialect.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/rtl.h"
#include "platform/string_list.h"

#include <QRegularExpression>

namespace {

QString CollapseBlanks(const QString& Text) {
    // The expression is compiled once. Runs of two or more spaces become one, so "GROUP  BY" is
    // found as "GROUP BY".
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    return QString(Text).replace(blanks, QStringLiteral(" "));
}

// The time edits' value for "no time".
bool IsNoTime(TDateTime Saat) {
    // Only an exact 1.0 counts as no time.
    return Saat == 1.0;
}

} // namespace

// ---- dates, times and numbers ----

QString TQzGenelCmp::SQLTarihCevir(TDateTime Tarih, const QString& NullValue,
                                   TQzGenelDateType FilterType) const {
    // adtDefault follows DBDateType. adtTimeStamp always includes the time, and adtDateOrTime
    // leaves it out.
    bool withTime = false;
    switch (FilterType) {
    case TQzGenelDateType::adtDefault:
        withTime = DBDateType == TFiltreDateType::dtTimeStamp;
        break;
    case TQzGenelDateType::adtTimeStamp:
        withTime = true;
        break;
    case TQzGenelDateType::adtDateOrTime:
        break;
    }
    return SqlDateText(DatabaseType, Tarih, withTime, NullValue);
}

QString TQzGenelCmp::SQLTarihCevirQ(TDateTime Tarih, TQzGenelDateType FilterType) const {
    // The "NULL" text works as a sentinel: it comes back unquoted, and any real date text is
    // quoted.
    const QString text = SQLTarihCevir(Tarih, QStringLiteral("NULL"), FilterType);
    return text == QLatin1String("NULL") ? text : SqlQuotedStr(text);
}

TDateTime TQzGenelCmp::SQLDateStrToDate(const QString& Tarih) {
    // The text is lower-cased so month abbreviations match in any case. Each month's abbreviation
    // becomes its number, and dots become the locale's date separator before parsing.
    QString text = Tarih.toLower();
    for (int m = 1; m <= 12; ++m)
        text.replace(SqlMonthAbbreviation(m).toLower(), QString::number(m));
    text.replace(u'.', FormatSettings().DateSeparator);
    return StrToDateTime(text);
}

QString TQzGenelCmp::SQLSaatCevir1(TDateTime Saat) const {
    // The no-time value gives an empty string. Milliseconds are dropped, and parts are not
    // zero-padded, so 14:05:09.500 is passed on as "14|5|9".
    if (IsNoTime(Saat))
        return {};
    int hour, min, sec, msec;
    DecodeTime(Saat, hour, min, sec, msec);
    return SqlEngineTimeText(DatabaseType, QStringLiteral("%1|%2|%3").arg(hour).arg(min).arg(sec));
}

QString TQzGenelCmp::SQLSaatCevir2(const TField* Field) const {
    // A null field gives an unquoted NULL. The Ins variant below quotes every non-null result.
    return Field->IsNull() ? QStringLiteral("NULL") : SQLSaatCevir1(Field->AsDateTime());
}

QString TQzGenelCmp::SQLSaatCevirIns1(const TField* Field) const {
    return Field->IsNull() ? QStringLiteral("NULL") : SqlQuotedStr(SQLSaatCevir1(Field->AsDateTime()));
}

QString TQzGenelCmp::SQLSaatCevirIns2(TDateTime Saat) const {
    return IsNoTime(Saat) ? QString() : SqlQuotedStr(SQLSaatCevir1(Saat));
}

QString TQzGenelCmp::SQLSayiCevir(double Value) {
    // Swaps the locale decimal separator for a dot. For example, 3.5 formatted as "3,5" under a
    // comma locale becomes "3.5".
    return FloatToStr(Value).replace(FormatSettings().DecimalSeparator, u'.');
}

QString TQzGenelCmp::SQLSayiCevirIns(double Value, const QString& DefaultValue) {
    // Zero returns DefaultValue exactly as given, without quotes.
    return Value == 0 ? DefaultValue : SqlQuotedStr(SQLSayiCevir(Value));
}

double TQzGenelCmp::SQLdenSayiCevir(const QString& Value, double DefaultValue) {
    // The reverse of SQLSayiCevir. Text that does not parse gives DefaultValue.
    return StrToFloatDef(QString(Value).replace(u'.', FormatSettings().DecimalSeparator), DefaultValue);
}

// ---- strings and fragments ----
// Values become literals that the dialect rewriting leaves as they are (SQLValueLiteral).

QString TQzGenelCmp::SQLGetStr(const QString& Value, bool TirnakEkle, const QString& DefaultValue) {
    // Blank text or NULL in any case gives DefaultValue.
    if (Value.trimmed().isEmpty() || Value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return DefaultValue;
    return TirnakEkle ? SQLValueLiteral(Value) : Value;
}

QString TQzGenelCmp::SQLFiltreKodOlustur(const QString& Value, TSQLFilterTypeA SQLT) {
    using enum TSQLFilterTypeA;
    // Comparison operators are joined to the literal without spaces, as in "=" followed by the
    // literal. LIKE forms add % after the value, or on both sides for the 2 variants. IS NULL
    // forms ignore the value.
    const QString quoted = SQLValueLiteral(Value);
    switch (SQLT) {
    case sftEsitA:
        return u'=' + quoted;
    case sftKucukA:
        return u'<' + quoted;
    case sftBuyukA:
        return u'>' + quoted;
    case sftEsitDegilA:
        return QStringLiteral("<>") + quoted;
    case sftKucukEsitA:
        return QStringLiteral("<=") + quoted;
    case sftBuyukEsitA:
        return QStringLiteral(">=") + quoted;
    case sftLike1A:
        return QStringLiteral(" LIKE ") + SQLValueLiteral(Value + u'%');
    case sftNotLike1A:
        return QStringLiteral(" NOT LIKE ") + SQLValueLiteral(Value + u'%');
    case sftLike2A:
        return QStringLiteral(" LIKE ") + SQLValueLiteral(u'%' + Value + u'%');
    case sftNotLike2A:
        return QStringLiteral(" NOT LIKE ") + SQLValueLiteral(u'%' + Value + u'%');
    case sftIsNullA:
        return QStringLiteral(" IS NULL");
    case sftIsNotNullA:
        return QStringLiteral(" IS NOT NULL");
    }
    return {};
}

// Items are split as lines are: a separator at the end makes no empty last item.
QString TQzGenelCmp::SQLInOlustur(const QString& AValue, QChar ASeperator) {
    // An empty input gives "''", so the IN list is never empty.
    if (AValue.isEmpty())
        return QStringLiteral("''");
    // For example, "A;B;" with ';' gives two literals. Only one trailing empty item is dropped;
    // leading or middle empties stay as empty literals.
    QStringList items = AValue.split(ASeperator);
    if (items.size() > 1 && items.last().isEmpty())
        items.removeLast();
    for (QString& item : items)
        item = SQLValueLiteral(item);
    return items.join(u',');
}

QString TQzGenelCmp::SQLSubStr(const QString& SQLCode, int Start, int Count, bool AddQuoted) const {
    // Firebird and SQL Server have different SUBSTRING syntax. Other engines get an empty string.
    const QString code = AddQuoted ? SQLValueLiteral(SQLCode) : SQLCode;
    if (DatabaseType == TDatabaseType::dbtFirebird)
        return QStringLiteral("SUBSTRING(%1 FROM %2 FOR %3)").arg(code).arg(Start).arg(Count);
    if (DatabaseType == TDatabaseType::dbtSQLServer)
        return QStringLiteral("SUBSTRING(%1,%2,%3)").arg(code).arg(Start).arg(Count);
    return {};
}

// Values go in as given: the caller quotes them.
void TQzGenelCmp::SQLInsertEkle(TStringList* SList, const QString& Table, const QStringList& Field,
                                const QStringList& Value) {
    SList->Add(
        QStringLiteral("INSERT INTO %1(%2) VALUES(%3);").arg(Table, Field.join(u','), Value.join(u',')));
}

void TQzGenelCmp::SqlSartEkle(TStringList* SQL, const QString& Sart) {
    // The whole text is searched first, and GROUP BY takes precedence over ORDER BY. The condition
    // is then inserted before the last line containing that keyword. For example, lines SELECT…,
    // WHERE A=1, ORDER BY B with "AND C=2" get the condition at index 2. With no keyword found, it
    // is appended.
    const QString text = CollapseBlanks(SQL->Text());
    QString keyword;
    if (text.contains(QLatin1String("GROUP BY")))
        keyword = QStringLiteral("GROUP BY");
    else if (text.contains(QLatin1String("ORDER BY")))
        keyword = QStringLiteral("ORDER BY");
    if (!keyword.isEmpty())
        for (int i = SQL->Count() - 1; i >= 0; --i)
            if (CollapseBlanks((*SQL)[i].toUpper()).contains(keyword)) {
                SQL->Insert(i, Sart);
                return;
            }
    SQL->Add(Sart);
}

// ---- aliases and schema texts ----

// A table name is replaced only where it stands as a whole name before the ".", so that a table whose name
// ends in another's (MCARI.ADI for CARI) keeps its name.
QString TQzGenelCmp::AliasReplaceStr(const QString& SQLStr, const QStringList& TableName,
                                     const QStringList& AliasName) const {
    // Fewer aliases than tables throws. Any extra aliases are ignored.
    if (AliasName.size() < TableName.size())
        throw EDatabaseError(QStringLiteral("AliasReplaceStr: %1 tablo adına %2 takma ad verildi")
                                 .arg(TableName.size())
                                 .arg(AliasName.size()));
    QString result = SQLStr;
    for (int i = 0; i < TableName.size(); ++i) {
        const QString from = TableName[i] + u'.';
        const QString to = AliasName[i] + u'.';
        if (TableName[i].isEmpty())
            continue;
        // A match preceded by a word character or a dot is skipped. Scanning resumes after the
        // inserted alias, so an alias that contains the table name is not replaced again.
        for (qsizetype at = result.indexOf(from); at >= 0; at = result.indexOf(from, at)) {
            if (at > 0 && (IsSqlWordChar(result[at - 1]) || result[at - 1] == u'.')) {
                at += from.size();
                continue;
            }
            result.replace(at, from.size(), to);
            at += to.size();
        }
    }
    // On SQL Server, names starting with PTMP_ become ## global temporary tables.
    if (DatabaseType == TDatabaseType::dbtSQLServer)
        result.replace(QLatin1String("PTMP_"), QLatin1String("##"));
    return result;
}

void TQzGenelCmp::AliasReplace(TDataSet* Ds, const QStringList& TableName,
                               const QStringList& AliasName) const {
    // Only queries that are also TQzAdQuery or TQzIBQuery are rewritten. Other datasets are left
    // untouched.
    auto* query = dynamic_cast<TQuery*>(Ds);
    if (!query || !(dynamic_cast<TQzAdQuery*>(Ds) || dynamic_cast<TQzIBQuery*>(Ds)))
        return;
    query->SQL().SetText(AliasReplaceStr(query->SQL().Text(), TableName, AliasName));
    if (auto* ad = dynamic_cast<TQzAdQuery*>(Ds)) {
        // AliasList is rebuilt on each call as TABLE=ALIAS pairs.
        ad->AliasList.Clear();
        for (int i = 0; i < TableName.size(); ++i)
            ad->AliasList.Add(QStringLiteral("%1=%2").arg(TableName[i], AliasName[i]));
    }
}

QString TQzGenelCmp::UpdateSQLReplaceStr(const QString& ASql) const {
    QString text = ASql;
    if (DatabaseType == TDatabaseType::dbtSQLServer) {
        // ASTIMESTAMP is replaced before TIMESTAMP so it changes as a whole. The [text] produced
        // here becomes [ntext] in Unicode databases.
        text.replace(QLatin1String("BLOB SUB_TYPE 1 SEGMENT SIZE 80"), QLatin1String("[text]"))
            .replace(QLatin1String("COLLATE PXW_TURK_CI_AI"), QString())
            .replace(QLatin1String("ASTIMESTAMP"), QLatin1String("datetime"))
            .replace(QLatin1String("TIMESTAMP"), QLatin1String("datetime"));
        if (DBIsUnicode())
            text.replace(QLatin1String("VARCHAR"), QLatin1String("NVARCHAR"))
                .replace(QLatin1String("[text]"), QLatin1String("[ntext]"));
    } else if (DatabaseType == TDatabaseType::dbtFirebird && !DBCollate.trimmed().isEmpty()) {
        // On Firebird, the default collation name is swapped for DBCollate only when DBCollate is
        // set.
        text.replace(QLatin1String("PXW_TURK_CI_AI"), DBCollate);
    }
    return text;
}

QString TQzGenelCmp::GetQuerySelectSQL(const TDataSet* aQuery) {
    QStringList items;
    // Only data fields with an Origin are listed. For example, Origin T.COL gives "T.COL" for
    // field COL and "T.COL AS TOTAL" for field TOTAL.
    for (const TField* f : aQuery->Fields()) {
        if (f->FieldKind() != TFieldKind::fkData || f->Origin.trimmed().isEmpty())
            continue;
        const qsizetype dot = f->Origin.indexOf(u'.');
        const QString column = dot < 0 ? f->Origin : f->Origin.mid(dot + 1);
        items << (column == f->FieldName() ? f->Origin : f->Origin + QStringLiteral(" AS ") + f->FieldName());
    }
    return items.join(u',');
}

// ---- row limits and aggregate wrappers ----

bool TQzGenelCmp::IsSQLFirst(const QString& SQLStr) {
    // The global qualifier calls the free function instead of this method.
    return ::IsSQLFirst(SQLStr);
}

QString TQzGenelCmp::QueryMathAyarlaBase(TStringList* SQLList) const {
    return QueryMathText(DatabaseType, *SQLList);
}

void TQzGenelCmp::QueryMathAyarla(TQzAdQuery* Query) const {
    // The lines are copied, rewritten for the engine by QueryMathText, and set back as the query
    // text.
    TStringList lines(Query->SQL().ToStringList());
    Query->SQL().SetText(QueryMathAyarlaBase(&lines));
}

void TQzGenelCmp::QueryMathAyarlaIB(TQzIBQuery* Query) const {
    TStringList lines(Query->SQL().ToStringList());
    Query->SQL().SetText(QueryMathAyarlaBase(&lines));
}

namespace {

// The filter query's statement and parameters, prepared for an aggregate head in line 0.
template <typename Q>
void PrepareSum(const TQzGenelCmp& Genel, Q* SumQ, Q* FilterQ, const QString& SelectSQL, const QString& EkSQL,
                void (TQzGenelCmp::*Prepare)(Q*) const) {
    SumQ->Close();
    SumQ->SQL().Assign(FilterQ->SQL());
    (Genel.*Prepare)(SumQ);
    SumQ->Params().Assign(FilterQ->Params());
    if (SumQ->SQL().Count() == 0)
        SumQ->SQL().Add(SelectSQL);
    else
        SumQ->SQL().SetStrings(0, SelectSQL);
    if (!EkSQL.trimmed().isEmpty())
        SumQ->SQL().Add(EkSQL);
    SumQ->Open();
}

} // namespace

void TQzGenelCmp::SQLSUM(TQzAdQuery* SumQ, TQzAdQuery* FilterQ, const QString& SelectSQL,
                         const QString& EkSQL) {
    // The member pointer selects the rewrite for this query type.
    PrepareSum(*this, SumQ, FilterQ, SelectSQL, EkSQL, &TQzGenelCmp::QueryMathAyarla);
}

void TQzGenelCmp::SQLSUMIB(TQzIBQuery* SumQ, TQzIBQuery* FilterQ, const QString& SelectSQL,
                           const QString& EkSQL) {
    PrepareSum(*this, SumQ, FilterQ, SelectSQL, EkSQL, &TQzGenelCmp::QueryMathAyarlaIB);
}

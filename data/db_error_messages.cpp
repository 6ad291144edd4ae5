/*
 * Turns a database error text into a translated message for the user and an action for the caller.
 * HataMesajBul upper-cases the text and tests it against ErrorRows in order; the first row that
 * matches supplies the paragraphs and the action. If no row matches, UNIQUEMesajBul handles unique
 * and primary key violations. It reads the constraint name from the text and looks up the table
 * and column through the context's FirstRow callback. A result that is still blank becomes a
 * general error line followed by the original text. Both callbacks in the context are optional,
 * and each has a fallback when it is missing.
 */
#include "data/db_error_messages.h"

#include "data/db/sql_lexer.h"
#include "platform/line_break.h"

#include <array>

namespace {

// One row of the table: the first row whose test holds decides. Tests look at the text upper-cased.
struct TErrorRow {
    // It is tested with contains, whatever AtStart says.
    const char16_t* Required;             // must be in the text as well (nullptr: nothing)
    std::array<const char16_t*, 3> AnyOf; // one of them is in the text
    // It applies only to the AnyOf entries.
    bool AtStart;                         // ... at its very start
    std::array<const char16_t*, 3> Paragraphs;
    const char16_t* Joint; // between the paragraphs
    // The file is taken from the original text, not the upper-cased one, so its case is kept.
    bool WithFile;         // the file the error names follows the first paragraph
    THataAction Action;
};

// A blank line between paragraphs. The last row joins its lines with a single line break instead.
constexpr const char16_t* Para = u"\r\n\r\n";

// Order decides: a text that contains both DEADLOCK and CONNECTION LOST TO DATABASE gets the
// connection row. Unfilled AnyOf and Paragraphs slots are nullptr and are skipped.
constexpr TErrorRow ErrorRows[] = {
    {nullptr,
     {u"UNABLE TO COMPLETE NETWORK REQUEST TO HOST"},
     false,
     {u"Problem  :^M   Server bilgisayar ile bağlantı kurulamadı...",
      u"Çözüm  :^M   Ağ komşularından Server bilgisayarın göründüğünden^Memin olduktan sonra yeniden "
      u"deneyiniz.",
      u"NOT : Eğer herhangi bir firewall programı kullanıyorsanız,^M3050 nolu portu açmanız gerekir."},
     Para,
     false,
     THataAction::CloseConnectionAndMainForm},
    {nullptr,
     {u"CONNECTION LOST TO DATABASE"},
     false,
     {u"Veritabanı ile bağlantı kurulamadı..."},
     Para,
     false,
     THataAction::CloseConnectionAndMainForm},
    {nullptr,
     {u"DEADLOCK"},
     false,
     {u"Problem  :^M   İşlem yapmaya çalıştığınız kayıt baska bir^Mkullanıcı tarafından kullanılmaktadır.",
      u"Çözüm  :^M   Diğer kullanıcı işlemini bitirdikten sonra yeniden deneyiniz...",
      u"NOT : Düzenleme işlemine başlamadan önce mutlaka,^M\"Kaydı Yenile (Refresh)\" butonuna basınız..."},
     Para,
     false,
     THataAction::None},
    {nullptr,
     {u"YOUR USER NAME AND PASSWORD", u"LOGIN FAILED FOR USER"},
     false,
     {u"Problem  :^M   Geçersiz kullanıcı adı veya parolası...",
      u"Çözüm  :^M   Kullanıcı adını ve parolasını yeniden giriniz..",
      u"NOT : Programı Client olarak kullanıyorsanız, Server bilgisayara ^Mkullanıcı hesabınızın "
      u"kaydedildiğinden emin olunuz..."},
     Para,
     false,
     THataAction::None},
    // The old wording and Firebird 3's ("I/O error during "open" operation for file ...").
    {nullptr,
     {u"I/O ERROR FOR FILE", u"I/O ERROR DURING"},
     false,
     {u"Problem  :^M   Veritabanı dosyasına bağlanılamadı.",
      u"Çözüm  :^M   Yolun doğruluğunu kontrol edip yeniden deneyiniz.."},
     Para,
     true,
     THataAction::DisconnectConnection},
    {nullptr,
     {u"CANVAS DOES NOT ALLOW DRAWING", u"PARAMETRE HATALI", u"OUT OF SYSTEM RESOURCE"},
     false,
     {u"Problem  :^M   Yetersiz sistem kaynakları...",
      u"Çözüm  :^M   1- Programı kapatıp yeniden açınız.^M   2- Bilgisayarı yeniden başlatınız."},
     Para,
     false,
     THataAction::None},
    {nullptr,
     {u"CONNECTION FAILED", u"CONNECT TIME OUT"},
     true,
     {u"Problem  :^M   Aktif bir internet bağlantısı bulunamadı...",
      u"Çözüm :^M   İşletim sistemi internete bağlanma yönlendirmelerini inceleyiniz."},
     Para,
     false,
     THataAction::None},
    {nullptr,
     {u"CANNOT INSERT INTO DATASET"},
     false,
     {u"Problem  :^M   Kayıt eklemek için yetkiniz yok.", u"Çözüm  :^M   Program yöneticinize başvurunuz."},
     Para,
     false,
     THataAction::None},
    {nullptr,
     {u"CANNOT UPDATE", u"MODIFY A READ-ONLY DATASET"},
     false,
     {u"Problem  :^M   Kayıt düzenlemek için yetkiniz yok.",
      u"Çözüm  :^M   Program yöneticinize başvurunuz."},
     Para,
     false,
     THataAction::None},
    {nullptr,
     {u"CANNOT DELETE FROM DATASET"},
     false,
     {u"Problem  :^M   Kayıt silmek için yetkiniz yok.", u"Çözüm  :^M   Program yöneticinize başvurunuz."},
     Para,
     false,
     THataAction::None},
    {nullptr,
     {u"NEW SIZE SPECIFIED FOR COLUMN"},
     false,
     {u"Problem  :^M   Girilen alan boyutu önceki alan boyutundan küçük olamaz.",
      u"Çözüm  :^M   Girilen yeni alan boyutunu eski alan boyutundan daha uzun giriniz."},
     Para,
     false,
     THataAction::None},
    {u"SQLITE",
     {u"DATABASE IS LOCKED", u"TABLE IS LOCKED"},
     false,
     {u"Yerel veritabanı üzerinde şuan devam eden bir işlem var ve veritabanı kilitli!",
      u"Lütfen daha sonra tekrar deneyiniz."},
     u"\r\n",
     false,
     THataAction::None},
};

// Column names shown under another name.
struct TColumnLabel {
    const char16_t* Column;
    const char16_t* Label;
};

// The match is exact and case-sensitive, so a column that differs only in case keeps its own name.
constexpr TColumnLabel ColumnLabels[] = {
    {u"GRUP_ADI", u"GRUP ADI"},
    {u"USERNAME", u"KULLANICI ADI"},
};

// Each query ends at "= " so the caller can append the quoted constraint or index name.
const QString SQLServerUniqueQuery = QStringLiteral(
    "SELECT c.name column_name, object_name(i.object_id) table_name FROM SYS.indexes AS i INNER JOIN "
    "sys.index_columns AS ic ON (i.object_id = ic.object_id AND i.index_id = ic.index_id) INNER JOIN "
    "sys.columns AS c ON (ic.object_id = c.object_id AND c.column_id = ic.column_id) JOIN sys.tables AS T ON "
    "(T.OBJECT_ID=i.object_id) WHERE i.name = ");
const QString FirebirdConstraintQuery = QStringLiteral(
    "SELECT RDB$INDEX_NAME, RDB$RELATION_NAME FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME=");
const QString FirebirdSegmentQuery =
    QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME=");

// With no Translate callback the text is shown as written.
QString Tr(const TDbErrorContext& Context, const QString& Text) {
    return Context.Translate ? Context.Translate(Text) : Text;
}

bool Matches(const TErrorRow& Row, const QString& Upper) {
    if (Row.Required && !Upper.contains(QStringView(Row.Required)))
        return false;
    for (const char16_t* any : Row.AnyOf) {
        if (!any)
            continue;
        if (Row.AtStart ? Upper.startsWith(QStringView(any)) : Upper.contains(QStringView(any)))
            return true;
    }
    return false;
}

// The file an I/O error names: the quoted text after "for file", up to its closing quote.
QString IoErrorFile(const QString& Mesaj) {
    // The search ignores case. The first quote after "for file" opens the name, so an earlier
    // quoted word such as "open" is skipped. If the closing quote is missing, the name runs to the
    // end of the text.
    const qsizetype at = Mesaj.indexOf(u"FOR FILE", 0, Qt::CaseInsensitive);
    const qsizetype open = at < 0 ? -1 : Mesaj.indexOf(u'"', at);
    if (open < 0)
        return {};
    qsizetype close = Mesaj.indexOf(u'"', open + 1);
    if (close < 0)
        close = Mesaj.size();
    return Mesaj.mid(open + 1, close - open - 1);
}

// Each paragraph is translated on its own before the Joint text is put between them.
QString RowText(const TDbErrorContext& Context, const TErrorRow& Row, const QString& Mesaj) {
    QStringList paragraphs;
    for (const char16_t* p : Row.Paragraphs)
        if (p)
            paragraphs << Tr(Context, QString::fromUtf16(p));
    if (Row.WithFile)
        paragraphs[0] += CRLF + QStringLiteral("   \"") + IoErrorFile(Mesaj) + u'"';
    return paragraphs.join(QString::fromUtf16(Row.Joint));
}

QStringList FirstRow(const TDbErrorContext& Context, const QString& Sql) {
    // Without the callback the list is empty, so value(0) and value(1) give empty texts and the
    // message shows blank table and column.
    return Context.FirstRow ? Context.FirstRow(Sql) : QStringList();
}

QString ColumnLabel(const QString& Column) {
    for (const TColumnLabel& l : ColumnLabels)
        if (Column == QStringView(l.Column))
            return QString::fromUtf16(l.Label);
    return Column;
}

} // namespace

// The search skips the 10 letters of "CONSTRAINT" and any spaces after them. A quoted name runs to
// the same quote, and with no closing quote the result is empty. An unquoted name is a run of SQL
// word characters, so constraint PK_X on table gives PK_X.
QString ConstraintNameOf(const QString& Mesaj) {
    const qsizetype at = Mesaj.indexOf(u"CONSTRAINT", 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    qsizetype i = at + 10;
    while (i < Mesaj.size() && Mesaj[i].isSpace())
        ++i;
    if (i >= Mesaj.size())
        return {};
    const QChar quote = Mesaj[i];
    if (quote == u'"' || quote == u'\'') {
        const qsizetype close = Mesaj.indexOf(quote, i + 1);
        return close < 0 ? QString() : Mesaj.mid(i + 1, close - i - 1);
    }
    qsizetype end = i;
    while (end < Mesaj.size() && IsSqlWordChar(Mesaj[end]))
        ++end;
    return Mesaj.mid(i, end - i);
}

QString UNIQUEMesajBul(const TDbErrorContext& Context, const QString& Mesaj) {
    const QString upper = Mesaj.toUpper();
    // Returning empty here lets HataMesajBul fall back to its general message.
    if (!upper.contains(u"VIOLATION OF UNIQUE KEY CONSTRAINT") && !upper.contains(u"PRIMARY OR UNIQUE KEY"))
        return {};
    const QString name = ConstraintNameOf(Mesaj);
    QString table;
    QString column;
    if (Context.SQLServer) {
        // A single query returns both the column and the table of the index.
        const QStringList row = FirstRow(Context, SQLServerUniqueQuery + SqlQuotedStr(name));
        column = row.value(0);
        table = row.value(1);
    } else {
        // Two lookups are needed here: the constraint gives its index and table, and the index
        // gives its first segment's column. Only the first row is read, so a key over several
        // columns shows one column.
        const QStringList constraint = FirstRow(Context, FirebirdConstraintQuery + SqlQuotedStr(name));
        table = constraint.value(1); // as delivered: catalogue values keep their trailing blanks
        const QStringList segment =
            FirstRow(Context, FirebirdSegmentQuery + SqlQuotedStr(constraint.value(0).trimmed()));
        column = segment.value(0).trimmed();
    }
    return Tr(Context, QStringLiteral("Problem  :^M   Bu veri değeri daha önce kaydedilmiş.")) + CRLF +
           Tr(Context, QStringLiteral("Veri Tablosu")) + QStringLiteral("\t: ") + table + CRLF +
           Tr(Context, QStringLiteral("Veri Alanı")) + QStringLiteral("\t\t: ") + ColumnLabel(column) + CRLF +
           CRLF +
           Tr(Context, QStringLiteral("Çözüm  :^M   Veri değerini değiştirerek yeniden kaydediniz..."));
}

// An unmatched text keeps the action of a default THataMesaj.
THataMesaj HataMesajBul(const TDbErrorContext& Context, const QString& Mesaj) {
    const QString upper = Mesaj.toUpper();
    THataMesaj result;
    bool matched = false;
    for (const TErrorRow& row : ErrorRows) {
        if (!Matches(row, upper))
            continue;
        result = {RowText(Context, row, Mesaj), row.Action};
        matched = true;
        break;
    }
    if (!matched)
        result.Text = UNIQUEMesajBul(Context, Mesaj);
    // This also catches a row or unique message that came out blank, for example after
    // translation.
    if (result.Text.trimmed().isEmpty())
        result.Text = Tr(Context, QStringLiteral("Programda bir hatayla karşılaşıldı!..")) + CRLF + Mesaj;
    return result;
}

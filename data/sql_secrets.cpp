#include "data/sql_secrets.h"

#include "data/db/sql_lexer.h"

namespace {

constexpr const char16_t* SecretWords[] = {u"PASS", u"PWD", u"SIFRE", u"PAROLA"};

// The name that a literal at Start is given to: the word before it, passing over an "N" prefix, blanks
// and one "=".
QString NameBeforeLiteral(QStringView Sql, qsizetype Start) {
    qsizetype i = Start;
    if (i > 0 && Sql[i - 1] == u'N' && (i == 1 || !IsSqlWordChar(Sql[i - 2])))
        --i;
    while (i > 0 && Sql[i - 1].isSpace())
        --i;
    if (i > 0 && Sql[i - 1] == u'=') {
        --i;
        while (i > 0 && Sql[i - 1].isSpace())
            --i;
    }
    const qsizetype end = i;
    while (i > 0 && IsSqlWordChar(Sql[i - 1]))
        --i;
    return Sql.mid(i, end - i).toString();
}

} // namespace

bool IsSecretName(const QString& Name) {
    QString folded = Name.toUpper();
    folded.replace(u'İ', u'I').replace(u'Ş', u'S');
    for (const char16_t* word : SecretWords)
        if (folded.contains(QStringView(word)))
            return true;
    return false;
}

QString MaskSqlSecrets(const QString& Sql) {
    if (!Sql.contains(u'\''))
        return Sql;
    const TSqlCodeMap map(Sql);
    QString out;
    qsizetype copied = 0;
    for (const auto& span : map.Spans()) {
        if (span.Kind != TSqlCodeMap::TSpanKind::Literal || !IsSecretName(NameBeforeLiteral(Sql, span.Start)))
            continue;
        out += QStringView(Sql).mid(copied, span.Start - copied);
        out += u'\'' + SecretMask + u'\'';
        copied = span.End;
    }
    if (copied == 0)
        return Sql;
    out += QStringView(Sql).mid(copied);
    return out;
}

QStringList MaskConnectionParams(const QStringList& Lines) {
    QStringList masked;
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(u'=');
        masked << (eq > 0 && IsSecretName(line.left(eq).trimmed()) ? line.left(eq + 1) + SecretMask : line);
    }
    return masked;
}

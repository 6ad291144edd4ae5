/*
 * Static helpers turn a field's text into a form each export format accepts. They fold line
 * breaks, write HTML entities, split CDATA sections, build XML element names and wrap spreadsheet
 * text cells. Each works character by character or with a plain replace and returns a new string.
 */
#include "ui/grid/qz_export_text.h"

QString TQzExportText::FoldLineBreaks(const QString& Text) {
    QString result;
    result.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\r')) {
            result += QLatin1Char(' ');
            // CR LF is taken as one break, so "a\r\nb" gives "a b", not two blanks.
            if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            result += QLatin1Char(' ');
        } else {
            result += c;
        }
    }
    return result;
}

QString TQzExportText::EscapeHtml(const QString& Text) {
    QString result;
    result.reserve(Text.size());
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case '&':
            result += QStringLiteral("&amp;");
            break;
        case '<':
            result += QStringLiteral("&lt;");
            break;
        case '>':
            result += QStringLiteral("&gt;");
            break;
        case '"':
            result += QStringLiteral("&quot;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString TQzExportText::CData(const QString& Text) {
    QString text = Text;
    // Each "]]>" becomes "]]]]><![CDATA[>". The section closes after "]]" and a new one opens
    // before ">", so no section ends early.
    return text.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
}

namespace {
bool NameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool NameChar(QChar c) {
    return NameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.');
}
} // namespace

QString TQzExportText::ElementName(const QString& Name) {
    QString name = Name;
    for (QChar& c : name)
        if (!NameChar(c))
            c = QLatin1Char('_');
    // For example, "1st col" becomes "_1st_col", "xmlData" becomes "_xmlData" because names
    // starting with "xml" are reserved, and an empty name becomes "_".
    if (name.isEmpty() || !NameStart(name[0]) || name.startsWith(QStringLiteral("xml"), Qt::CaseInsensitive))
        name.prepend(QLatin1Char('_'));
    return name;
}

bool TQzExportText::LooksLikeFormula(const QString& Text) {
    if (Text.isEmpty())
        return false;
    const QChar c = Text[0];
    // Only the first character is checked, so a negative number such as "-5" counts as well.
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@');
}

QString TQzExportText::WrapAsTextFormula(const QString& Text) {
    QString inner = Text;
    // For example, "a||b" gives "=||a||||b||".
    inner.replace(QStringLiteral("||"), QStringLiteral("||||"));
    return QStringLiteral("=||") + inner + QStringLiteral("||");
}

/*
 * Holds two text helpers. WrapText walks a line one character at a time, tracking the column, the
 * last place it may break and any open quote, and copies out each finished segment.
 * FillTextTemplate finds "[...]" placeholders from the end of the text back to its start and
 * replaces each one through the caller's callback.
 */
#include "data/text_template.h"

namespace {

bool IsQuote(QChar C) {
    return C == u'\'' || C == u'"';
}

} // namespace

QString WrapText(const QString& Line, const QString& BreakStr, const QString& BreakChars, int MaxCol) {
    const QString lineBreak = QStringLiteral("\r\n");
    const qsizetype length = Line.size();
    QString result;
    qsizetype pos = 0, linePos = 0, breakPos = -1;
    int col = 1;
    QChar quote;
    bool existingBreak = false;
    while (pos < length) {
        const QChar c = Line[pos];
        // BreakStr is recognised by its first character. Inside quotes it is plain text.
        if (!BreakStr.isEmpty() && c == BreakStr[0]) {
            if (quote.isNull()) {
                existingBreak = QStringView(Line).mid(pos).startsWith(BreakStr);
                if (existingBreak) {
                    // pos moves to BreakStr's last character, so breakPos marks its end and the
                    // copied segment holds all of it.
                    pos += BreakStr.size() - 1;
                    breakPos = pos;
                }
            }
        } else if (BreakChars.contains(c)) {
            if (quote.isNull())
                breakPos = pos;
        } else if (IsQuote(c)) {
            if (c == quote)
                quote = QChar();
            else if (quote.isNull())
                quote = c;
        }
        ++pos;
        ++col;
        // A break happens only outside quotes, and only when the break place lies after the
        // current line's start. A word longer than MaxCol that has no break character therefore
        // stays whole.
        if (quote.isNull() && (existingBreak || (col > MaxCol && breakPos > linePos))) {
            // The column restarts at the characters already read past the break. With the break at
            // 7 and pos now 11, col becomes 4.
            col = int(pos - breakPos);
            result += Line.mid(linePos, breakPos - linePos + 1);
            if (!IsQuote(c))
                while (pos < length) {
                    if (BreakChars.contains(Line[pos]))
                        ++pos;
                    else if (QStringView(Line).mid(pos).startsWith(lineBreak))
                        pos += lineBreak.size();
                    else
                        break;
                }
            // An existing break is already inside the copied segment, and no BreakStr is added at
            // the very end of the text.
            if (!existingBreak && pos < length)
                result += BreakStr;
            linePos = breakPos + 1;
            existingBreak = false;
        }
    }
    return result + Line.mid(linePos);
}

QString FillTextTemplate(const QString& Text,
                         const std::function<std::optional<QString>(const TTemplatePlaceholder&)>& Value) {
    QString result = Text;
    // Working from the end, each replacement changes only text after the earlier placeholders, so
    // their positions stay valid. Because from then drops below open, the inserted text is never
    // scanned again.
    qsizetype from = result.size() - 1;
    while (from >= 0) {
        const qsizetype close = result.lastIndexOf(u']', from);
        if (close < 0)
            break;
        // The nearest "[" before the "]" is taken, so in "[a[b]]" the inner "[b]" is handled
        // first.
        const qsizetype open = close > 0 ? result.lastIndexOf(u'[', close - 1) : -1;
        if (open < 0)
            break;
        const QString inner = result.mid(open + 1, close - open - 1).trimmed();
        TTemplatePlaceholder placeholder;
        if (inner.startsWith(u'#')) {
            const qsizetype semicolon = inner.indexOf(u';');
            // "[#N2;TUTAR]" gives Format "N2" and Name "TUTAR". "[#N2]" has no ";", so its Name is
            // empty and it is left as it stands.
            placeholder.Format = inner.mid(1, semicolon < 0 ? -1 : semicolon - 1).trimmed();
            placeholder.Name = semicolon < 0 ? QString() : inner.mid(semicolon + 1).trimmed();
        } else {
            placeholder.Name = inner;
        }
        // The callback is never asked about an empty name, so "[]" stays.
        if (const auto value = placeholder.Name.isEmpty() ? std::nullopt : Value(placeholder))
            result.replace(open, close - open + 1, *value);
        from = open - 1;
    }
    return result;
}

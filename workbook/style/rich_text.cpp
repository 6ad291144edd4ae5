/*
 * Converts between run-format text and the font runs of rich text. ParseRunFormat splits the text
 * into entries. ApplyRunFormat applies an entry's spec to the base font loaded into the font
 * table's buffer, then saves it to get a font index. The two run writers then emit binary runs
 * through TByteWriter, where each entry starts its font and ends back on the base font.
 * FontToRunFormat goes the other way, from a table font to an entry, and ShiftRunFormat moves the
 * positions.
 */
#include "workbook/style/rich_text.h"

#include "platform/format_float.h"
#include "workbook/core/byte_writer.h"

#include <cmath>
#include <optional>

namespace {

// The value after Key up to the next ";", lower-cased unless it is a face name, and trimmed.
std::optional<QString> KeyValue(const QString& Spec, const QString& Key, bool lower = true) {
    // Key is found at its first occurrence anywhere in Spec; without a ';' after it, the value
    // runs to the end. E.g. "size:12;" with "size:" gives "12".
    const qsizetype at = Spec.indexOf(Key);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + Key.size();
    const qsizetype end = Spec.indexOf(u';', start);
    const QString value = Spec.mid(start, end < 0 ? -1 : end - start);
    return (lower ? value.toLower() : value).trimmed();
}

bool ReadInt(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

void AppendRun(TByteWriter& runs, int position, int fontIndex, bool txo) {
    // Position and index are written as 16-bit words; the text-object form adds four zero bytes to
    // make 8-byte runs.
    runs.Word(uint16_t(position)).Word(uint16_t(FileFontIndex(fontIndex)));
    if (txo)
        runs.Zeros(4);
}

} // namespace

std::vector<TRunFormatEntry> ParseRunFormat(const QString& RunFormat) {
    std::vector<TRunFormatEntry> entries;
    // The extra ';' makes the last entry end in ");" even when the text stops at ')'; entries are
    // then cut at each ");".
    const QString text = RunFormat.trimmed() + u';';
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(QStringLiteral(");")); end >= 0;
         start = end + 2, end = text.indexOf(QStringLiteral(");"), start)) {
        const QString entry = text.mid(start, end - start);
        const qsizetype open = entry.indexOf(u'(');
        // An entry without '(' or without a pair of integers around a dash is skipped, e.g.
        // "a-3(style:b;)".
        if (open < 0)
            continue;
        const QString head = entry.left(open);
        const qsizetype dash = head.indexOf(u'-');
        TRunFormatEntry parsed;
        if (dash < 0 || !ReadInt(head.left(dash), parsed.First) || !ReadInt(head.mid(dash + 1), parsed.Last))
            continue;
        // E.g. "2-4(style:b;)" gives First 2, Last 4 and Spec "style:b;".
        parsed.Spec = entry.mid(open + 1);
        entries.push_back(parsed);
    }
    return entries;
}

int ApplyRunFormat(const QString& Spec, int BaseFontIndex, TVirtualFontTable& FontTable) {
    QString spec = Spec;
    spec.remove(u'(');
    spec.remove(u')');
    spec = spec.trimmed() + u';';
    TFontData& font = FontTable.LoadFontToBuffer(BaseFontIndex);
    bool found = false;

    if (const auto style = KeyValue(spec, QStringLiteral("style:"))) {
        found = true;
        const bool reset = style->contains(u'0'); // the base font's styles go first
        // On a bold base, "i" gives bold italic and "0i" italic only.
        font.Bold = (font.Bold && !reset) || style->contains(u'b');
        font.Italic = (font.Italic && !reset) || style->contains(u'i');
        font.Underline = (font.Underline && !reset) || style->contains(u'u');
    }
    if (const auto script = KeyValue(spec, QStringLiteral("script:"))) {
        found = true;
        // Later checks win, so a value naming several scripts ends on the last that matches:
        // "super" over "sub" over "none".
        if (script->contains(QStringLiteral("none")))
            font.SSStyle = xlFontSSNone;
        if (script->contains(QStringLiteral("sub")))
            font.SSStyle = xlFontSSSub;
        if (script->contains(QStringLiteral("super")))
            font.SSStyle = xlFontSSSuper;
    }
    if (const auto color = KeyValue(spec, QStringLiteral("color:"))) {
        found = true;
        bool ok = false;
        // The '$' prefix is optional. The hex value maps to the nearest default palette index; an
        // unparsable value changes nothing but still counts as found.
        const uint value = (color->startsWith(u'$') ? color->mid(1) : *color).toUInt(&ok, 16);
        if (ok)
            font.ColorIndex = NearestDefaultColorIndex(value);
    }
    if (const auto size = KeyValue(spec, QStringLiteral("size:"))) {
        found = true;
        int height = 0;
        if (ReadInt(*size, height))
            font.Height = uint16_t(height);
    }
    if (const auto face = KeyValue(spec, QStringLiteral("font:"), false)) {
        found = true;
        SetFontName(font, *face);
    }
    // With no known key, the base index comes back and nothing is saved.
    return found ? FontTable.SaveChangedBuffer() : BaseFontIndex;
}

QString FontToRunFormat(int First, int Last, int FontIndex, TVirtualFontTable& FontTable, int BaseFontIndex) {
    if (FontIndex < 0 || FontIndex >= FontTable.Count())
        return {};
    const TFontData font = FontTable.Font(FontIndex);
    const bool hasBase = BaseFontIndex >= 0 && BaseFontIndex < FontTable.Count();
    const TFontData base = hasBase ? FontTable.Font(BaseFontIndex) : TFontData();
    QString spec;
    // Styles add to the base font's; "0" first takes away those the run's font has not.
    QString style = hasBase && ((base.Bold && !font.Bold) || (base.Italic && !font.Italic) ||
                                (base.Underline && !font.Underline))
                        ? QStringLiteral("0")
                        : QString();
    if (font.Bold)
        style += u'b';
    if (font.Italic)
        style += u'i';
    if (font.Underline)
        style += u'u';
    if (!style.isEmpty())
        spec += QStringLiteral("style:") + style + u';';
    // Color, size and face are written for every entry. Of the 8-digit hex, only the last six
    // digits are kept.
    spec +=
        QStringLiteral("color:") + IntToHex(qint64(DefaultColorOfIndex(font.ColorIndex)), 8).right(6) + u';';
    spec += QStringLiteral("size:") + QString::number(font.Height) + u';';
    spec += QStringLiteral("font:") + FontNameOf(font) + u';';
    // "script:none;" appears only to undo a base font's script.
    if (font.SSStyle == xlFontSSSuper)
        spec += QStringLiteral("script:super;");
    else if (font.SSStyle == xlFontSSSub)
        spec += QStringLiteral("script:sub;");
    else if (hasBase && base.SSStyle != xlFontSSNone)
        spec += QStringLiteral("script:none;");
    return QString::number(First) + u'-' + QString::number(Last) + u'(' + spec + QStringLiteral(");");
}

QByteArray RunFormatToRuns(const QString& RunFormat, int BaseFontIndex, TVirtualFontTable& FontTable) {
    TByteWriter runs;
    for (const auto& entry : ParseRunFormat(RunFormat)) {
        // First - 1 is the 0-based start of the run. Last, being inclusive and 1-based, is also
        // the 0-based position just after the run, where the base font resumes. E.g. "2-4(...)"
        // writes runs at 1 and 4.
        AppendRun(runs, entry.First - 1, ApplyRunFormat(entry.Spec, BaseFontIndex, FontTable), false);
        AppendRun(runs, entry.Last, BaseFontIndex, false);
    }
    return runs.Take();
}

QByteArray RunFormatToTXORuns(const QString& RunFormat, int BaseFontIndex, TVirtualFontTable& FontTable) {
    TByteWriter runs;
    int heldPosition = -1;
    for (const auto& entry : ParseRunFormat(RunFormat)) {
        // The base-font run is held back and written only when the next entry does not start right
        // at it: "1-3" followed by "4-6" gives no run at position 3 between them.
        if (heldPosition >= 0 && heldPosition != entry.First - 1)
            AppendRun(runs, heldPosition, BaseFontIndex, true);
        AppendRun(runs, entry.First - 1, ApplyRunFormat(entry.Spec, BaseFontIndex, FontTable), true);
        heldPosition = entry.Last;
    }
    if (heldPosition >= 0)
        AppendRun(runs, heldPosition, BaseFontIndex, true);
    return runs.Take();
}

QString ShiftRunFormat(const QString& RunFormat, int Offset) {
    QString shifted;
    // Only well-formed entries survive; Offset 2 turns "1-3(style:b;);" into "3-5(style:b;);".
    for (const auto& entry : ParseRunFormat(RunFormat))
        shifted += QString::number(entry.First + Offset) + u'-' + QString::number(entry.Last + Offset) +
                   u'(' + entry.Spec + QStringLiteral(");");
    return shifted;
}

/*
 * Rewrites formula text one operand at a time, working on its UTF-8 bytes: renaming a sheet,
 * dropping a sheet, shifting cells on a sheet and moving relative references by an offset.
 * RewriteOperands cuts the text into operands the way the formula tokenizer does and hands each to
 * a callback, which either writes the operand's new text or keeps it. A null view stands for
 * "nothing changed", and Changed turns that back into the untouched QString. The returned view
 * points into a TRewriteBuffers, so it is only good until those buffers are next written; the
 * wrappers below decode or copy it first.
 */
#include "workbook/formula/sheet_reference_text.h"

#include "workbook/core/xls_base.h"
#include "workbook/core/xls_strings.h"
#include "workbook/core/xls_value.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_link_table.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Written in place of a whole operand, sheet part included, once the reference it held no longer
// exists.
constexpr std::string_view SheetRefErrorText = "#REF!";

bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// Only narrows the view, so no bytes are copied.
QByteArrayView Trimmed(QByteArrayView Text) {
    while (!Text.isEmpty() && IsBlank(Text.front()))
        Text = Text.sliced(1);
    while (!Text.isEmpty() && IsBlank(Text.back()))
        Text.chop(1);
    return Text;
}

// The length of the error constant at At ("#REF!"), 0 when none starts there.
qsizetype ErrorConstantAt(QByteArrayView Formula, qsizetype At) {
    // The error texts are converted once, on first use; matching is case-insensitive through
    // qstrnicmp, and the first text that fits decides the length.
    static const std::vector<QByteArray> errors = [] {
        std::vector<QByteArray> texts;
        for (const QString& error : XLSErrorTexts())
            texts.push_back(error.toLatin1());
        return texts;
    }();
    for (const QByteArray& error : errors)
        if (Formula.size() - At >= error.size() &&
            qstrnicmp(Formula.data() + At, error.size(), error.constData(), error.size()) == 0)
            return error.size();
    return 0;
}

bool IsOperator(char C) {
    // Only these characters and the list separator end an operand, so ':', '!', '$' and blanks
    // stay inside one: "Veri!A1:B2" reaches the callback whole.
    static const std::array<bool, 256> operators = [] {
        std::array<bool, 256> table{};
        for (const char c : std::string_view("()<>=&+-*/^%"))
            table[uchar(c)] = true;
        return table;
    }();
    return operators[uchar(C)];
}

void Append(std::string& Out, QByteArrayView Text) {
    Out.append(Text.data(), size_t(Text.size()));
}

// Where C first stands in Text, -1 when nowhere.
qsizetype IndexOf(QByteArrayView Text, char C, qsizetype From = 0) {
    if (From >= Text.size())
        return -1;
    const void* at = std::memchr(Text.data() + From, C, size_t(Text.size() - From));
    return at ? static_cast<const char*>(at) - Text.data() : -1;
}

// The formula with its operands rewritten into Buffers.Result: Replace gets an operand's text and whether
// a call's parentheses follow it, and puts the operand's new text in its third argument and returns true,
// or returns false to keep it. False when nothing was replaced. Operands are told apart as the compiler's
// tokenizer does (strings, quoted sheet names, error constants, the operators and the list separator), in
// one pass without a text made for each.
template <typename TReplace>
bool RewriteOperands(QByteArrayView Text, TRewriteBuffers& Buffers, const TReplace& Replace) {
    // An ASCII separator is matched as one byte through `ascii`, which `list` points at, so
    // `ascii` has to live for the whole loop; any other separator is matched as its UTF-8 bytes.
    const QChar separator = FormulaListSeparator();
    char ascii = char(separator.unicode());
    const QByteArray wide = separator.unicode() < 0x80 ? QByteArray() : QString(separator).toUtf8();
    const QByteArrayView list = separator.unicode() < 0x80 ? QByteArrayView(&ascii, 1) : QByteArrayView(wide);
    std::string& result = Buffers.Result;
    std::string& replacement = Buffers.Replacement;
    // The buffers are reused between calls, so the result of a previous formula is cleared first.
    result.clear();
    // `done` is where the text not yet copied into the result begins; `start` is where the operand
    // being read began, -1 while none is open.
    qsizetype done = 0, start = -1;
    bool changed = false;
    // Trims the operand and skips empty ones, string literals and error constants. On a
    // replacement it copies the text between `done` and the operand, then the new text. Example
    // "SUM(A1,B2)" with ',': "SUM" is flushed at '(' with Call true, "A1" at ',', "B2" at ')'.
    const auto flush = [&](qsizetype End, bool Call) {
        if (start < 0)
            return;
        qsizetype from = start, to = End;
        start = -1;
        while (from < to && IsBlank(Text[from]))
            ++from;
        while (to > from && IsBlank(Text[to - 1]))
            --to;
        // A quoted sheet name starts with an apostrophe, not a double quote, so it still goes to
        // Replace.
        if (from == to || Text[from] == '"' || Text[from] == '#')
            return;
        replacement.clear();
        if (!Replace(Text.sliced(from, to - from), Call, replacement))
            return;
        Append(result, Text.sliced(done, from - done));
        result += replacement;
        done = to;
        changed = true;
    };
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        // Strings and quoted sheet names are skipped whole, so operators, separators and '#'
        // inside them end nothing; a doubled quote is stepped over as one character.
        if (c == '"' || c == '\'') {
            if (start < 0)
                start = i;
            for (++i; i < Text.size(); ++i)
                if (Text[i] == c && !(i + 1 < Text.size() && Text[i + 1] == c))
                    break;
                else if (Text[i] == c)
                    ++i; // a doubled quote inside
            // The partly filled result is left as it is; returning false makes the caller treat
            // the formula as unchanged.
            if (i >= Text.size())
                return false; // an open string or name is no formula to read
            // Only a string is closed at its quote; after an apostrophe run the operand goes on,
            // as in "'Veri Yeni'!A1".
            if (c == '"')
                flush(i + 1, false);
            continue;
        }
        // A '#' starts an error constant only when nothing but blanks precedes it in the operand,
        // so the '#' of "Veri!#REF!" stays part of that operand. A standalone constant is passed
        // over without a flush, and the open blanks are dropped with it.
        if (c == '#' && (start < 0 || Trimmed(Text.sliced(start, i - start)).isEmpty())) {
            if (const qsizetype length = ErrorConstantAt(Text, i)) {
                start = -1;
                // One less than the length, because the loop's own increment adds the last step.
                i += length - 1;
                continue;
            }
        }
        const bool separator =
            list.size() == 1 ? c == list[0] : !list.isEmpty() && Text.sliced(i).startsWith(list);
        if (!separator && !IsOperator(c)) {
            if (start < 0)
                start = i;
            continue;
        }
        // Call is true only when the operand is ended by '(', i.e. it names a function: "SUM ("
        // still counts, because the blank is trimmed.
        flush(i, c == '(');
        // Skips the remaining bytes of a separator longer than one byte.
        if (separator)
            i += list.size() - 1;
    }
    flush(Text.size(), false);
    // The tail after the last replacement is copied only when something changed; an unchanged
    // result is never read.
    if (changed)
        Append(result, Text.sliced(done));
    return changed;
}

// A null view means unchanged; otherwise a view of Buffers.Result, valid until those buffers are
// written again.
QByteArrayView ResultOf(bool Changed, const TRewriteBuffers& Buffers) {
    return Changed ? QByteArrayView(Buffers.Result.data(), qsizetype(Buffers.Result.size()))
                   : QByteArrayView();
}

// A text without its apostrophes, a doubled one inside standing for one; Own holds it where it had one.
QByteArrayView Unquote(QByteArrayView Text, QByteArray& Own) {
    Text = Trimmed(Text);
    if (Text.size() < 2 || Text.front() != '\'' || Text.back() != '\'')
        return Text;
    Text = Text.sliced(1, Text.size() - 2);
    if (FindBytes(Text, "''") < 0)
        return Text;
    Own = Text.toByteArray().replace("''", "'");
    return Own;
}

// The sheet part of an operand ("Veri!", "'Veri Yeni'!", "A:C!"): its one or two sheets and what
// follows the "!".
struct TSheetPart {
    // These views point either into the operand or into Own, so a part is used only while both
    // live.
    QByteArrayView Sheets[2];
    int Count = 0;
    QByteArrayView Rest;
    QByteArray Own[3]; // the texts of names that had doubled apostrophes

    // Compares the unquoted UTF-8 bytes exactly, so the case of a sheet name must match.
    bool Names(QByteArrayView Sheet) const {
        return Sheets[0] == Sheet || (Count == 2 && Sheets[1] == Sheet);
    }
    // One sheet, also written as a range of one.
    bool Single() const { return Count == 1 || Sheets[0] == Sheets[1]; }
    QStringList List() const {
        QStringList sheets;
        for (int i = 0; i < Count; ++i)
            sheets << QString::fromUtf8(Sheets[i]);
        return sheets;
    }
};

// False for an operand without a sheet part and for one naming another workbook.
bool SplitSheetPart(QByteArrayView Operand, TSheetPart& Part) {
    // The last '!' outside apostrophes ends the sheet part; a '!' at the very start does not
    // count.
    bool quoted = false;
    qsizetype bang = -1;
    for (qsizetype i = 0; i < Operand.size(); ++i) {
        if (Operand[i] == '\'')
            quoted = !quoted;
        else if (Operand[i] == '!' && !quoted)
            bang = i;
    }
    if (bang <= 0)
        return false;
    // Unquoting the whole text first covers "'A:C'!"; each end is unquoted again after the split,
    // which covers "A:'C D'!" as the sheets A and C D.
    const QByteArrayView whole = Unquote(Operand.first(bang), Part.Own[2]);
    const qsizetype open = IndexOf(whole, '['), close = IndexOf(whole, ']');
    // A bracketed part names another workbook, which the rewrites leave alone.
    if (open >= 0 && close > open)
        return false;
    const qsizetype colon = IndexOf(whole, ':');
    // Three or more sheet names are no sheet part.
    if (colon >= 0 && IndexOf(whole, ':', colon + 1) >= 0)
        return false;
    Part.Count = colon < 0 ? 1 : 2;
    Part.Sheets[0] = Unquote(colon < 0 ? whole : whole.first(colon), Part.Own[0]);
    if (colon >= 0)
        Part.Sheets[1] = Unquote(whole.sliced(colon + 1), Part.Own[1]);
    Part.Rest = Operand.sliced(bang + 1);
    return true;
}

// Whether a formula has a sheet part naming a range of sheets ("A:C!B2", "'A:C'!B2").
bool HasSheetRange(QByteArrayView Formula) {
    // A quick filter only: it may say true for text that is no range, such as "A1:Veri!B2", which
    // only costs a full rewrite pass; the operands are checked one by one afterwards.
    for (qsizetype bang = IndexOf(Formula, '!'); bang > 0; bang = IndexOf(Formula, '!', bang + 1)) {
        qsizetype at = bang - 1;
        // For a quoted name, the text between the closing apostrophe and the one before it is
        // checked for a colon.
        if (Formula[at] == '\'') {
            const qsizetype open = Formula.first(at).lastIndexOf('\'');
            if (open >= 0 && IndexOf(Formula.sliced(open, at - open), ':') >= 0)
                return true;
            continue;
        }
        // Otherwise walks left over the characters a bare sheet name may hold (bytes above 0x7F
        // count, as UTF-8 parts of other letters), stopping at the first colon.
        for (; at >= 0 && (QChar::isLetterOrNumber(uchar(Formula[at])) || (uchar(Formula[at]) & 0x80) ||
                           Formula[at] == '_' || Formula[at] == '.' || Formula[at] == ':');
             --at)
            if (Formula[at] == ':')
                return true;
    }
    return false;
}

// A cell reference ("B3", "$B$3") of at most three letters and five digits, as the compiler reads one.
bool ParseCell(QByteArrayView Text, TCellCoord& Coord) {
    Text = Trimmed(Text);
    qsizetype i = 0;
    uint8_t flags = 0;
    if (i < Text.size() && Text[i] == '$') {
        flags |= 1;
        ++i;
    }
    int column = 0, letters = 0;
    // The loop may read a fourth letter just so that "ABCD1" is rejected below.
    for (; i < Text.size() && letters <= 3; ++i, ++letters) {
        // Clearing bit 5 turns a lowercase letter into uppercase; digits and '$' end up below 'A'
        // and stop the loop.
        const char c = char(Text[i] & ~0x20);
        if (c < 'A' || c > 'Z')
            break;
        // Letters count in bijective base 26: "AB" is 1*26+2 = 28, stored as the 0-based column
        // 27.
        column = column * 26 + (c - 'A' + 1);
    }
    if (letters < 1 || letters > 3 || column - 1 > XLSMaxColumn)
        return false;
    if (i < Text.size() && Text[i] == '$') {
        flags |= 2;
        ++i;
    }
    int row = 0, digits = 0;
    for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9' && digits <= 5; ++i, ++digits)
        row = row * 10 + (Text[i] - '0');
    // The digits must end the text, and the 1-based row must lie within 1 and XLSMaxRow + 1.
    // Example "$B$3" gives flags 3, column 1, row 2.
    if (digits < 1 || digits > 5 || i != Text.size() || row < 1 || row > XLSMaxRow + 1)
        return false;
    Coord = {uint16_t(row - 1), uint8_t(column - 1), flags};
    return true;
}

// A cell or an area as a rectangle with its ends in order, each "$" staying with its row or column.
bool ParseRect(QByteArrayView Text, TRangeRect& Rect, bool& Area) {
    const qsizetype colon = IndexOf(Text, ':');
    Area = colon >= 0;
    TCellCoord first, last;
    if (!ParseCell(Area ? Text.first(colon) : Text, first))
        return false;
    last = first;
    if (Area && !ParseCell(Text.sliced(colon + 1), last))
        return false;
    // Both ends start as written; a single cell has the same cell at both ends.
    Rect = {first.Row, last.Row, first.Column, last.Column, 0};
    uint8_t from = first.RelativeFlags, to = last.RelativeFlags;
    // Swapping a pair of rows moves their row "$" with them: "A$5:B2" becomes rows 1..4, with the
    // fixed row now the second end's, written as "A2:B$5".
    if (Rect.RowFrom > Rect.RowTo) {
        std::swap(Rect.RowFrom, Rect.RowTo);
        const uint8_t rowFrom = from & 2, rowTo = to & 2;
        from = uint8_t((from & 1) | rowTo);
        to = uint8_t((to & 1) | rowFrom);
    }
    if (Rect.ColumnFrom > Rect.ColumnTo) {
        std::swap(Rect.ColumnFrom, Rect.ColumnTo);
        const uint8_t columnFrom = from & 1, columnTo = to & 1;
        from = uint8_t((from & 2) | columnTo);
        to = uint8_t((to & 2) | columnFrom);
    }
    // Bits 0 to 1 hold the first end's flags and bits 2 to 3 the second's; a set bit means that
    // part is written with "$".
    Rect.RelativeFlags = uint8_t(from | to << 2);
    return true;
}

// A reference of an operand, with or without a sheet part; Prefix is the operand's text before the
// cells. False for anything but a cell or an area of this workbook.
struct TOperandRef {
    TSheetPart Part;
    bool HasSheet = false;
    QByteArrayView Prefix;
    TRangeRect Rect;
    bool Area = false;
};

bool ParseOperand(QByteArrayView Operand, TOperandRef& Ref) {
    Ref.HasSheet = SplitSheetPart(Operand, Ref.Part);
    // A '!' without a sheet part of this workbook means another workbook's reference, which is
    // kept as it stands.
    if (!Ref.HasSheet && IndexOf(Operand, '!') >= 0)
        return false; // another workbook's
    const QByteArrayView rest = Ref.HasSheet ? Ref.Part.Rest : Operand;
    if (!ParseRect(rest, Ref.Rect, Ref.Area))
        return false;
    // Rest is a suffix of Operand, so the prefix is everything before it, kept verbatim so that
    // the rewritten operand keeps its own quoting.
    Ref.Prefix = Operand.first(Operand.size() - rest.size());
    return true;
}

// The text of a cell reference, with "$" where Flags (bit 0 column, bit 1 row) fix a part.
void AppendCell(std::string& Out, int Row, int Column, uint8_t Flags) {
    // Filled from the right: row digits, the row's "$", column letters, the column's "$". Example
    // Row 2, Column 27, Flags 3 gives "$AB$3".
    char text[16];
    int at = sizeof text;
    for (int row = Row + 1; row > 0; row /= 10)
        text[--at] = char('0' + row % 10);
    if (Flags & 2)
        text[--at] = '$';
    // The same bijective base 26 as ParseCell: column 28 gives 'B', then (28-1)/26 = 1 gives 'A'.
    for (int column = Column + 1; column > 0; column = (column - 1) / 26)
        text[--at] = char('A' + (column - 1) % 26);
    if (Flags & 1)
        text[--at] = '$';
    Out.append(text + at, sizeof text - size_t(at));
}

void AppendRect(std::string& Out, const TRangeRect& Rect, bool Area) {
    AppendCell(Out, Rect.RowFrom, Rect.ColumnFrom, Rect.RelativeFlags & 3);
    if (Area) {
        Out += ':';
        AppendCell(Out, Rect.RowTo, Rect.ColumnTo, Rect.RelativeFlags >> 2);
    }
}

// The sheet range that is left of Sheets once Sheet goes: an end that was Sheet moves one sheet
// inwards; empty when no sheet is left.
QStringList RemainingSheets(QStringList Range, const QString& Sheet, const QStringList& Sheets) {
    // Range comes from TSheetPart::List, Sheets is the workbook's sheet order; an end not in
    // Sheets gives an empty list, which the caller turns into "#REF!".
    if (Range.size() == 1 || Range[0] == Range[1])
        return Range[0] == Sheet ? QStringList() : QStringList{Range[0]};
    const qsizetype first = Sheets.indexOf(Range[0]), last = Sheets.indexOf(Range[1]);
    if (first < 0 || last < 0)
        return {};
    // The ends may be written in either order; `step` points from the first end towards the last.
    // Example Sheets {A,B,C}: A:C without A gives B:C, without C gives A:B, and A:B without A
    // collapses to B.
    const qsizetype step = first < last ? 1 : -1;
    if (Range[0] == Sheet)
        Range[0] = Sheets[first + step];
    if (Range[1] == Sheet)
        Range[1] = Sheets[last - step];
    return Range[0] == Range[1] ? QStringList{Range[0]} : Range;
}

// An end of a reference moved by Offset where it is relative; false when it leaves the sheet.
bool OffsetPart(uint16_t& Row, uint8_t& Column, uint8_t Flags, int RowOffset, int ColumnOffset) {
    // Flags bit 1 fixes the row and bit 0 the column; a fixed part keeps its value. Example: a
    // relative row 0 with RowOffset -1 gives -1, and so false.
    const int row = Flags & 2 ? Row : Row + RowOffset;
    const int column = Flags & 1 ? Column : Column + ColumnOffset;
    if (row < 0 || row > XLSMaxRow || column < 0 || column > XLSMaxColumn)
        return false;
    Row = uint16_t(row);
    Column = uint8_t(column);
    return true;
}

QString Changed(const QString& Formula, QByteArrayView Rewritten) {
    return Rewritten.isNull() ? Formula : QString::fromUtf8(Rewritten);
}

} // namespace

// The new sheet part is built once, as SheetPartText writes it, with its '!'. A name holding an
// apostrophe stands doubled in formula text, so FFromQuoted turns off the quick byte search in
// Apply.
TSheetRenameText::TSheetRenameText(const QString& From, const QString& To)
    : FFrom(From), FTo(To), FFromUtf8(From.toUtf8()), FToPart((SheetPartText({To}) + u'!').toUtf8()),
      FFromQuoted(From.contains(u'\'')) {}

QByteArrayView TSheetRenameText::Apply(QByteArrayView Formula) const {
    // Most formulas do not name the sheet at all (a name with an apostrophe stands doubled in them).
    if (!FFromQuoted && FindBytes(Formula, FFromUtf8) < 0)
        return {};
    // Only operands whose sheet part names From are rewritten, function names included. A single
    // sheet takes the prepared part, while a range has each end equal to From renamed and its part
    // rebuilt; the cells after '!' are copied unchanged.
    return ResultOf(RewriteOperands(Formula, FBuffers,
                                    [&](QByteArrayView Operand, bool, std::string& Out) {
                                        TSheetPart part;
                                        if (!SplitSheetPart(Operand, part) || !part.Names(FFromUtf8))
                                            return false;
                                        if (part.Count == 1) {
                                            Append(Out, FToPart);
                                        } else {
                                            QStringList sheets = part.List();
                                            for (QString& sheet : sheets)
                                                if (sheet == FFrom)
                                                    sheet = FTo;
                                            Append(Out, (SheetPartText(sheets) + u'!').toUtf8());
                                        }
                                        Append(Out, part.Rest);
                                        return true;
                                    }),
                    FBuffers);
}

// OnSheet tells Apply whether the formula sits on the edited sheet; FCovers is called with a
// range's sheet names and decides whether that range's cells shift.
TCellShiftText::TCellShiftText(const QString& Sheet, const TSheetsCover& Covers, const TCellShift& Shift)
    : FSheet(Sheet), FSheetUtf8(Sheet.toUtf8()), FSheetQuoted(Sheet.contains(u'\'')), FCovers(Covers),
      FShift(Shift) {}

QByteArrayView TCellShiftText::Apply(QByteArrayView Formula, bool OnSheet) const {
    // A formula of another sheet reads the edited one only through its name or a range of sheets.
    if (!OnSheet && (IndexOf(Formula, '!') < 0 ||
                     (!FSheetQuoted && FindBytes(Formula, FSheetUtf8) < 0 && !HasSheetRange(Formula))))
        return {};
    // References without a sheet part shift only on the edited sheet, single-sheet ones only when
    // they name it, and ranges only when FCovers agrees. A reference the shift removes becomes
    // "#REF!" as a whole; an unchanged one keeps its text, and a moved one keeps its prefix and
    // has its cells written anew.
    return ResultOf(RewriteOperands(Formula, FBuffers,
                                    [&](QByteArrayView Operand, bool Call, std::string& Out) {
                                        TOperandRef ref;
                                        if (Call || !ParseOperand(Operand, ref))
                                            return false;
                                        if (!ref.HasSheet       ? !OnSheet
                                            : ref.Part.Single() ? ref.Part.Sheets[0] != FSheetUtf8
                                                                : !FCovers(ref.Part.List()))
                                            return false;
                                        const auto shifted = FShift.Apply(ref.Rect);
                                        if (!shifted) {
                                            Out = SheetRefErrorText;
                                            return true;
                                        }
                                        if (*shifted == ref.Rect)
                                            return false;
                                        Append(Out, ref.Prefix);
                                        AppendRect(Out, *shifted, ref.Area);
                                        return true;
                                    }),
                    FBuffers);
}

QString RenameSheetInFormula(const QString& Formula, const QString& From, const QString& To) {
    // The temporary lives until the end of the full expression, so Changed decodes the view into
    // its buffers in time.
    return Changed(Formula, TSheetRenameText(From, To).Apply(Formula.toUtf8()));
}

// An operand whose sheet part names Sheet is narrowed to the sheets left, or becomes "#REF!" when
// none are. An operand with no sheet part is handed to Gone as text, and "#REF!" replaces it when
// Gone says true; function names are never handed over.
QByteArray DropSheetFromFormula(QByteArrayView Formula, const QString& Sheet, const QStringList& Sheets,
                                const std::function<bool(const QString&)>& Gone) {
    const QByteArray sheet = Sheet.toUtf8();
    TRewriteBuffers buffers;
    // The buffers are local, so the result is copied into a QByteArray before they go away.
    return ResultOf(RewriteOperands(Formula, buffers,
                                    [&](QByteArrayView Operand, bool Call, std::string& Out) {
                                        TSheetPart part;
                                        if (SplitSheetPart(Operand, part)) {
                                            if (!part.Names(sheet))
                                                return false;
                                            const QStringList left =
                                                RemainingSheets(part.List(), Sheet, Sheets);
                                            if (left.isEmpty()) {
                                                Out = SheetRefErrorText;
                                            } else {
                                                Append(Out, (SheetPartText(left) + u'!').toUtf8());
                                                Append(Out, part.Rest);
                                            }
                                            return true;
                                        }
                                        if (Call || !Gone(QString::fromUtf8(Operand)))
                                            return false;
                                        Out = SheetRefErrorText;
                                        return true;
                                    }),
                    buffers)
        .toByteArray();
}

QString DropSheetFromFormula(const QString& Formula, const QString& Sheet, const QStringList& Sheets,
                             const std::function<bool(const QString&)>& Gone) {
    // The UTF-8 temporary lives until the call returns, which is as long as the view needs it.
    const QByteArray dropped = DropSheetFromFormula(QByteArrayView(Formula.toUtf8()), Sheet, Sheets, Gone);
    return Changed(Formula, dropped);
}

QString ShiftReferencesInFormula(const QString& Formula, const QString& Sheet, bool OnSheet,
                                 const TSheetsCover& Covers, const TCellShift& Shift) {
    // As in RenameSheetInFormula, the temporary shifter's buffers outlive the decoding of its
    // result.
    return Changed(Formula, TCellShiftText(Sheet, Covers, Shift).Apply(Formula.toUtf8(), OnSheet));
}

QString OffsetReferencesInFormula(const QString& Formula, int RowOffset, int ColumnOffset) {
    // No offset moves nothing, so the text is returned without a scan.
    if (RowOffset == 0 && ColumnOffset == 0)
        return Formula;
    const QByteArray text = Formula.toUtf8();
    TRewriteBuffers buffers;
    return Changed(Formula,
                   ResultOf(RewriteOperands(text, buffers,
                                            [&](QByteArrayView Operand, bool Call, std::string& Out) {
                                                TOperandRef ref;
                                                if (Call || !ParseOperand(Operand, ref))
                                                    return false;
                                                // Every cell or area reference of this workbook
                                                // moves, with or without a sheet part. Example:
                                                // "B2:$C$3" one row down gives "B3:$C$3". If either
                                                // end leaves the sheet, the whole operand becomes
                                                // "#REF!", and a reference with every part fixed
                                                // comes back unchanged and keeps its text.
                                                TRangeRect moved = ref.Rect;
                                                const uint8_t flags = ref.Rect.RelativeFlags;
                                                if (!OffsetPart(moved.RowFrom, moved.ColumnFrom, flags & 3,
                                                                RowOffset, ColumnOffset) ||
                                                    !OffsetPart(moved.RowTo, moved.ColumnTo, flags >> 2,
                                                                RowOffset, ColumnOffset)) {
                                                    Out = SheetRefErrorText;
                                                    return true;
                                                }
                                                if (moved == ref.Rect)
                                                    return false;
                                                Append(Out, ref.Prefix);
                                                AppendRect(Out, moved, ref.Area);
                                                return true;
                                            }),
                            buffers));
}

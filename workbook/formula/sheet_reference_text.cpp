#include "workbook/formula/sheet_reference_text.h"

#include "workbook/core/xls_base.h"
#include "workbook/core/xls_value.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_link_table.h"

namespace {

const QString SheetRefErrorText = QStringLiteral("#REF!");

// Whether a formula has a sheet part naming a range of sheets ("A:C!B2", "'A:C'!B2").
bool HasSheetRange(const QString& Formula) {
    for (qsizetype bang = Formula.indexOf(u'!'); bang > 0; bang = Formula.indexOf(u'!', bang + 1)) {
        qsizetype at = bang - 1;
        if (Formula[at] == u'\'') {
            const qsizetype open = Formula.lastIndexOf(u'\'', at - 1);
            if (open >= 0 && QStringView(Formula).mid(open, at - open).contains(u':'))
                return true;
            continue;
        }
        for (; at >= 0 && (Formula[at].isLetterOrNumber() || Formula[at] == u'_' || Formula[at] == u'.' ||
                           Formula[at] == u':');
             --at)
            if (Formula[at] == u':')
                return true;
    }
    return false;
}

// The length of the error constant at At ("#REF!"), 0 when none starts there.
qsizetype ErrorConstantAt(QStringView Formula, qsizetype At) {
    for (const QString& error : XLSErrorTexts())
        if (Formula.mid(At).startsWith(error, Qt::CaseInsensitive))
            return error.size();
    return 0;
}

// The formula with its operands rewritten: Replace gets an operand's text and whether a call's
// parentheses follow it, and gives the operand's new text, or a null string to keep it. Operands are
// told apart as the compiler's tokenizer does (strings, quoted sheet names, error constants, the
// operators and the list separator), in one pass without a token made for each: books hold many
// formulas.
QString RewriteFormulaOperands(const QString& Formula,
                               const std::function<QString(const QString&, bool)>& Replace) {
    const QString list = FormulaListSeparator();
    const QStringView text(Formula);
    QString result;
    qsizetype done = 0, start = -1;
    const auto flush = [&](qsizetype End, bool Call) {
        if (start < 0)
            return;
        qsizetype from = start, to = End;
        start = -1;
        while (from < to && text[from].isSpace())
            ++from;
        while (to > from && text[to - 1].isSpace())
            --to;
        if (from == to || text[from] == u'"' || text[from] == u'#')
            return;
        const QString replacement = Replace(text.mid(from, to - from).toString(), Call);
        if (replacement.isNull())
            return;
        result += text.mid(done, from - done);
        result += replacement;
        done = to;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            if (start < 0)
                start = i;
            for (++i; i < text.size(); ++i)
                if (text[i] == c && !(i + 1 < text.size() && text[i + 1] == c))
                    break;
                else if (text[i] == c)
                    ++i; // a doubled quote inside
            if (i >= text.size())
                return Formula; // an open string or name is no formula to read
            if (c == u'"')
                flush(i + 1, false);
            continue;
        }
        if (c == u'#' && (start < 0 || text.mid(start, i - start).trimmed().isEmpty())) {
            if (const qsizetype length = ErrorConstantAt(text, i)) {
                start = -1;
                i += length - 1;
                continue;
            }
        }
        const bool separator = QStringView(u"()<>=&+-*/^%").contains(c) || text.mid(i).startsWith(list);
        if (!separator) {
            if (start < 0)
                start = i;
            continue;
        }
        flush(i, c == u'(');
        if (!list.isEmpty() && text.mid(i).startsWith(list))
            i += list.size() - 1;
    }
    flush(text.size(), false);
    return done == 0 ? Formula : result.append(text.mid(done));
}

} // namespace

QString RenameSheetInFormula(const QString& Formula, const QString& From, const QString& To) {
    // Most formulas do not name the sheet at all (a name with an apostrophe stands doubled in them).
    if (!From.contains(u'\'') && !Formula.contains(From))
        return Formula;
    return RewriteFormulaOperands(Formula, [&](const QString& Operand, bool) {
        QStringList sheets;
        QString rest;
        if (!SplitSheetPart(Operand, sheets, rest) || !sheets.contains(From))
            return QString();
        for (QString& sheet : sheets)
            if (sheet == From)
                sheet = To;
        return SheetPartText(sheets) + u'!' + rest;
    });
}

namespace {

// The sheet range that is left of Sheets once Sheet goes: an end that was Sheet moves one sheet
// inwards; empty when no sheet is left.
QStringList RemainingSheets(QStringList Range, const QString& Sheet, const QStringList& Sheets) {
    if (Range.size() == 1 || Range[0] == Range[1])
        return Range[0] == Sheet ? QStringList() : QStringList{Range[0]};
    const qsizetype first = Sheets.indexOf(Range[0]), last = Sheets.indexOf(Range[1]);
    if (first < 0 || last < 0)
        return {};
    const qsizetype step = first < last ? 1 : -1;
    if (Range[0] == Sheet)
        Range[0] = Sheets[first + step];
    if (Range[1] == Sheet)
        Range[1] = Sheets[last - step];
    return Range[0] == Range[1] ? QStringList{Range[0]} : Range;
}

// The text of a cell reference, with "$" where RelativeFlags (bit 0 column, bit 1 row) fix a part.
QString ShiftedCellText(int Row, int Column, uint8_t Flags) {
    return (Flags & 1 ? QStringLiteral("$") : QString()) + ColumnIndexToLetters(Column) +
           (Flags & 2 ? QStringLiteral("$") : QString()) + QString::number(Row + 1);
}

QString ShiftedRectText(const TRangeRect& Rect, bool Area) {
    const QString first = ShiftedCellText(Rect.RowFrom, Rect.ColumnFrom, Rect.RelativeFlags & 3);
    return Area ? first + u':' + ShiftedCellText(Rect.RowTo, Rect.ColumnTo, Rect.RelativeFlags >> 2) : first;
}

// A reference of Operand (with or without a sheet part) as a rectangle with the ends in order; the
// sheets of its sheet part go to Sheets, empty without one. False for anything but a cell or an area of
// this workbook.
bool ParseOperandRect(const QString& Operand, QStringList& Sheets, QString& Prefix, TRangeRect& Rect,
                      bool& Area) {
    QString rest = Operand;
    Sheets.clear();
    if (Operand.contains(u'!') && !SplitSheetPart(Operand, Sheets, rest))
        return false;
    if (!ParseSheetRangeRef(rest, Rect))
        return false;
    Area = rest.contains(u':');
    Prefix = Operand.left(Operand.size() - rest.size());
    // Ends written the wrong way round are put in order, each "$" staying with its row or column.
    uint8_t first = Rect.RelativeFlags & 3, last = Rect.RelativeFlags >> 2;
    if (Rect.RowFrom > Rect.RowTo) {
        std::swap(Rect.RowFrom, Rect.RowTo);
        const uint8_t rowFirst = first & 2, rowLast = last & 2;
        first = uint8_t((first & 1) | rowLast);
        last = uint8_t((last & 1) | rowFirst);
    }
    if (Rect.ColumnFrom > Rect.ColumnTo) {
        std::swap(Rect.ColumnFrom, Rect.ColumnTo);
        const uint8_t columnFirst = first & 1, columnLast = last & 1;
        first = uint8_t((first & 2) | columnLast);
        last = uint8_t((last & 2) | columnFirst);
    }
    Rect.RelativeFlags = uint8_t(first | last << 2);
    return true;
}

// An end of a reference moved by Offset where it is relative; false when it leaves the sheet.
bool OffsetPart(uint16_t& Row, uint8_t& Column, uint8_t Flags, int RowOffset, int ColumnOffset) {
    const int row = Flags & 2 ? Row : Row + RowOffset;
    const int column = Flags & 1 ? Column : Column + ColumnOffset;
    if (row < 0 || row > XLSMaxRow || column < 0 || column > XLSMaxColumn)
        return false;
    Row = uint16_t(row);
    Column = uint8_t(column);
    return true;
}

} // namespace

QString DropSheetFromFormula(const QString& Formula, const QString& Sheet, const QStringList& Sheets,
                             const std::function<bool(const QString&)>& Gone) {
    return RewriteFormulaOperands(Formula, [&](const QString& Operand, bool Call) {
        QStringList sheets;
        QString rest;
        if (SplitSheetPart(Operand, sheets, rest)) {
            if (!sheets.contains(Sheet))
                return QString();
            const QStringList left = RemainingSheets(sheets, Sheet, Sheets);
            return left.isEmpty() ? SheetRefErrorText : SheetPartText(left) + u'!' + rest;
        }
        return !Call && Gone(Operand) ? SheetRefErrorText : QString();
    });
}

QString ShiftReferencesInFormula(const QString& Formula, const QString& Sheet, bool OnSheet,
                                 const TSheetsCover& Covers, const TCellShift& Shift) {
    // A formula of another sheet reads the edited one only through its name or a range of sheets.
    if (!OnSheet && (!Formula.contains(u'!') ||
                     (!Sheet.contains(u'\'') && !Formula.contains(Sheet) && !HasSheetRange(Formula))))
        return Formula;
    return RewriteFormulaOperands(Formula, [&](const QString& Operand, bool Call) {
        QStringList sheets;
        QString prefix;
        TRangeRect rect;
        bool area = false;
        if (Call || !ParseOperandRect(Operand, sheets, prefix, rect, area))
            return QString();
        if (sheets.isEmpty() ? !OnSheet : !Covers(sheets))
            return QString();
        const auto shifted = Shift.Apply(rect);
        if (!shifted)
            return SheetRefErrorText;
        return *shifted == rect ? QString() : prefix + ShiftedRectText(*shifted, area);
    });
}

QString OffsetReferencesInFormula(const QString& Formula, int RowOffset, int ColumnOffset) {
    if (RowOffset == 0 && ColumnOffset == 0)
        return Formula;
    return RewriteFormulaOperands(Formula, [&](const QString& Operand, bool Call) {
        QStringList sheets;
        QString prefix;
        TRangeRect rect;
        bool area = false;
        if (Call || !ParseOperandRect(Operand, sheets, prefix, rect, area))
            return QString();
        TRangeRect moved = rect;
        if (!OffsetPart(moved.RowFrom, moved.ColumnFrom, rect.RelativeFlags & 3, RowOffset, ColumnOffset) ||
            !OffsetPart(moved.RowTo, moved.ColumnTo, rect.RelativeFlags >> 2, RowOffset, ColumnOffset))
            return SheetRefErrorText;
        return moved == rect ? QString() : prefix + ShiftedRectText(moved, area);
    });
}

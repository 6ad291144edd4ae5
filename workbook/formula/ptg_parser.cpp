/*
 * Turns BIFF8 token arrays into formula text by evaluating them on a stack of texts: each token
 * pushes a text, or pops its operands and pushes them joined. A decoding succeeds only when
 * exactly one text remains. TXLSSharedFormulas holds the sheets' SHRFMLA records. Parse takes a
 * cell's tokens from the shared formula that covers it when the record's flags ask for it, and
 * Decode makes relative references absolute from the cell. FWork adds up over decodings until
 * TakeWork, while FDecodeWork limits each one.
 */
#include "workbook/formula/ptg_parser.h"

#include "platform/format_float.h"
#include "workbook/core/easy_stream.h"
#include "workbook/core/range_rects.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_value.h"
#include "workbook/formula/xls_formula_parser.h"
#include "workbook/formula/xls_functions.h"
#include "workbook/formula/xls_link_table.h"

#include <QtEndian>

namespace {

// Bit 0x40 of flags marks a relative column and 0x80 a relative row, each written without "$". The
// row is stored from 0, so row 4 with flags 0 ends in "$5".
QString CellText(uint16_t row, uint8_t column, uint8_t flags) {
    return (flags & 0x40 ? QString() : QStringLiteral("$")) + ColumnIndexToLetters(column) +
           (flags & 0x80 ? QString() : QStringLiteral("$")) + QString::number(int(row) + 1);
}

// The sheet index fills the upper 32 bits, the row starts at bit 8 and the column's low byte takes
// the rest: sheet 1, row 2, column 3 give 0x100000203.
uint64_t FirstCellKey(int SheetIndex, int Row, int Column) {
    return uint64_t(uint32_t(SheetIndex)) << 32 | uint32_t(Row) << 8 | uint32_t(Column & 0xFF);
}

} // namespace

// --- shared formulas ---

void TXLSSharedFormulas::AddSharedFormula(int ASheetIndex, const QByteArray& ABinaryData) {
    TEasyStream stream;
    stream.Data() = ABinaryData;
    TXLSSharedFormula item;
    item.SheetIndex = uint16_t(ASheetIndex);
    uint16_t length = 0;
    bool ok = stream.ReadWord(item.rwFirst) && stream.ReadWord(item.rwLast) &&
              stream.ReadByte(item.colFirst) && stream.ReadByte(item.colLast);
    // The body starts with the first and last row words and the first and last column bytes. The
    // two bytes after them are passed over by moving to offset 8, where the tokens' length word
    // stands.
    stream.SetPosition(8);
    ok = ok && stream.ReadWord(length) && stream.ReadString(item.BinaryData, length);
    if (!ok)
        throw EXLSError(EXLS_UNKNOWNFORMULA);
    FByFirstCell.insert(FirstCellKey(ASheetIndex, item.rwFirst, item.colFirst), int(FItems.size()));
    FItems.push_back(item);
}

bool TXLSSharedFormulas::Covers(const TXLSSharedFormula& Item, int ASheetIndex, int ARow, int AColumn) {
    return Item.SheetIndex == ASheetIndex && ARow >= Item.rwFirst && ARow <= Item.rwLast &&
           AColumn >= Item.colFirst && AColumn <= Item.colLast;
}

QByteArray TXLSSharedFormulas::GetSharedFormulaData(int ASheetIndex, int ARow, int AColumn,
                                                    int64_t* Steps) const {
    // Formulas are tried in the order they were added, so the first one that covers the cell wins;
    // Steps counts each one tried.
    for (const TXLSSharedFormula& item : FItems) {
        if (Steps)
            ++*Steps;
        if (Covers(item, ASheetIndex, ARow, AColumn))
            return item.BinaryData;
    }
    return {};
}

QByteArray TXLSSharedFormulas::GetSharedFormulaData(int ASheetIndex, int ARow, int AColumn,
                                                    const QByteArray& ACellTokens, int64_t* Steps) const {
    // A cell of a shared formula holds one token naming the formula's first cell.
    if (ACellTokens.size() >= 5 && ACellTokens[0] == 0x01) {
        // The row word stands at offset 1 and the column word at offset 3; only the column's low
        // byte goes into the key.
        const uint16_t row = qFromLittleEndian<uint16_t>(ACellTokens.constData() + 1);
        const uint16_t column = qFromLittleEndian<uint16_t>(ACellTokens.constData() + 3);
        const auto it = FByFirstCell.constFind(FirstCellKey(ASheetIndex, row, column));
        // A key that names no formula, or one that does not cover this cell, falls back to the
        // full search.
        if (it != FByFirstCell.constEnd() && Covers(FItems[size_t(*it)], ASheetIndex, ARow, AColumn))
            return FItems[size_t(*it)].BinaryData;
    }
    return GetSharedFormulaData(ASheetIndex, ARow, AColumn, Steps);
}

// --- decoder ---

TPtgParser::TPtgParser(TXLSLinkTable* ALinkTable) : FLinkTable(ALinkTable) {}

void TPtgParser::Clear() {
    FExpressionStack.clear();
    FExpression.clear();
    FError = 0;
}

int TPtgParser::Parse(int ASheetIndex, int ARow, int AColumn, uint16_t AOptions,
                      const QByteArray& ABinaryData) {
    // When the shared flag is set but no shared formula is found, the cell's own tokens are
    // decoded. Their 0x01 token has no case in ReadToken, so the result is -1.
    if (AOptions & 0x08) {
        const QByteArray shared =
            FSharedFormulas.GetSharedFormulaData(ASheetIndex, ARow, AColumn, ABinaryData, &FWork);
        if (!shared.isEmpty())
            return Decode(shared, ARow, AColumn);
    }
    return Decode(ABinaryData, ARow, AColumn);
}

int TPtgParser::Decode(const QByteArray& ABinaryData, int ABaseRow, int ABaseColumn) {
    Clear();
    // FDecodeWork starts anew for each token array, whereas FWork keeps adding up. An empty array
    // fails.
    FDecodeWork = 0;
    FBaseRow = uint16_t(ABaseRow);
    FBaseColumn = uint8_t(ABaseColumn);
    TEasyStream stream;
    stream.Data() = ABinaryData;
    bool ok = !ABinaryData.isEmpty();
    try {
        uint8_t ptg = 0;
        while (ok && stream.ReadByte(ptg)) {
            ++FWork;
            ok = ReadToken(stream, ptg);
        }
    } catch (const EXLSError&) {
        ok = false; // a link-table index out of range
    }
    // A decoding that leaves two texts unjoined, or none at all, gives -1, and the expression
    // stays empty.
    if (ok && FExpressionStack.size() == 1)
        FExpression = FExpressionStack.first();
    else
        FError = -1;
    FExpressionStack.clear();
    return FError;
}

bool TPtgParser::PopTexts(int Count, QStringList& Texts) {
    // The popped texts keep their order, the earliest pushed first. Asking for more than the stack
    // holds fails and leaves the stack as it was.
    if (Count < 0 || FExpressionStack.size() < Count)
        return false;
    Texts = FExpressionStack.mid(FExpressionStack.size() - Count);
    FExpressionStack.resize(FExpressionStack.size() - Count);
    return true;
}

bool TPtgParser::PushFunction(const QString& Name, int ArgsCount, bool AddIn) {
    QStringList args;
    if (!PopTexts(ArgsCount, args))
        return false;
    QString name = Name;
    // For an add-in or user function, the name is the first text, pushed by a name token before
    // the arguments. The prefix is dropped only when the rest, in upper case, is a known newer
    // function.
    if (AddIn) {
        if (args.isEmpty())
            return false;
        name = args.takeFirst();
        // A newer function shows as itself; the prefix stays where the bare name means another one.
        if (name.startsWith(XLSFuturePrefix, Qt::CaseInsensitive) &&
            IsXLSFutureFunction(name.mid(XLSFuturePrefix.size()).toUpper()))
            name.remove(0, XLSFuturePrefix.size());
    }
    return PushText(name + u'(' + args.join(FormulaListSeparator()) + u')');
}

bool TPtgParser::ReadReference(TEasyStream& Stream, bool Area, bool Relative, QString& Text) const {
    uint16_t rows[2] = {0, 0};
    uint8_t columns[2] = {0, 0}, flags[2] = {0, 0};
    if (!Stream.ReadWord(rows[0]) || (Area && !Stream.ReadWord(rows[1])))
        return false;
    const int cells = Area ? 2 : 1;
    for (int i = 0; i < cells; ++i) {
        if (!Stream.ReadByte(columns[i]) || !Stream.ReadByte(flags[i]))
            return false;
        // Relative parts are offsets from the base cell that wrap within 16 bits for rows and 8
        // for columns. A stored row of 0xFFFF from base row 5 gives row 4, and a column of 0xFF
        // from base column 3 gives column 2.
        if (Relative) {
            if (flags[i] & 0x80)
                rows[i] = uint16_t(rows[i] + FBaseRow);
            if (flags[i] & 0x40)
                columns[i] = uint8_t(columns[i] + FBaseColumn);
        }
    }
    Text = CellText(rows[0], columns[0], flags[0]);
    if (Area)
        Text += u':' + CellText(rows[1], columns[1], flags[1]);
    return true;
}

bool TPtgParser::ReadToken(TEasyStream& Stream, uint8_t Ptg) {
    // A binary operator joins its two texts left then right, with no spaces.
    const QString sign = XLSOperatorSign(Ptg);
    if (!sign.isEmpty()) {
        QStringList ab;
        if (!PopTexts(2, ab))
            return false;
        return PushText(ab[0] + sign + ab[1]);
    }
    // The three reference classes fold onto one code: 0x44 and 0x64 both become 0x24. Tokens below
    // 0x20 keep their code.
    const uint8_t base = Ptg >= 0x20 ? uint8_t((Ptg & 0x1F) | 0x20) : Ptg; // reference class of the token
    QString text;
    uint8_t b = 0;
    uint16_t w = 0, code = 0;
    switch (base) {
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15: {
        QStringList a;
        if (!PopTexts(1, a))
            return false;
        text = base == 0x12   ? u'+' + a[0]
               : base == 0x13 ? u'-' + a[0]
               : base == 0x14 ? a[0] + u'%'
                              : u'(' + a[0] + u')';
        break;
    }
    // A missing argument pushes an empty text, so the call still pops as many texts as its count
    // says.
    case 0x16:
        break;
    case 0x17: {
        // The length counts characters: two bytes each with option bit 0 set, one Latin-1 byte
        // each otherwise.
        uint8_t length = 0, option = 0;
        QByteArray bytes;
        if (!Stream.ReadByte(length) || !Stream.ReadByte(option) ||
            !Stream.ReadString(bytes, option & 1 ? length * 2 : length))
            return false;
        text = option & 1 ? QString(reinterpret_cast<const QChar*>(bytes.constData()), length)
                          : QString::fromLatin1(bytes);
        text = u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
        break;
    }
    case 0x19: {
        // Attributes: a SUM of one argument, or hints for the calculation (volatile, jumps of IF and
        // CHOOSE, blanks) that take no part in the text.
        uint8_t option = 0;
        if (!Stream.ReadByte(option) || !Stream.ReadWord(w))
            return false;
        if (option & 0x10)
            return PushFunction(QStringLiteral("SUM"), 1, false);
        // The table holds w + 1 two-byte offsets; the check below fails when skipping them ran
        // past the end of the data.
        if (option & 0x04)
            Stream.SkipBytes(2 * (w + 1)); // CHOOSE's jump table
        // An attribute with bit 0x80 fails the decoding; the others push nothing.
        return !(option & 0x80) && Stream.Position() <= Stream.Size();
    }
    case 0x1C:
        if (!Stream.ReadByte(b))
            return false;
        text = XLSErrorText(b);
        if (text.isEmpty())
            return false;
        break;
    case 0x1D:
        if (!Stream.ReadByte(b))
            return false;
        text = b == 1 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        break;
    case 0x1E:
        if (!Stream.ReadWord(w))
            return false;
        text = QString::number(w);
        break;
    case 0x1F: {
        double value = 0;
        if (!Stream.ReadBytes(&value, 8))
            return false;
        text = FloatToStr(value, FormulaNumberSettings());
        break;
    }
    case 0x21:
    case 0x22: {
        uint8_t count = 0;
        if ((base == 0x22 && !Stream.ReadByte(count)) || !Stream.ReadWord(code))
            return false;
        // Command functions of macro sheets (code bit 15) are not in the table either.
        const TXLSFunctionRec* function = FindXLSFunction(code);
        // A fixed-count token names only functions whose count is fixed, and takes MinArgs as its
        // count. A variable one takes the low seven bits of its count byte, so 0x83 means three
        // arguments.
        if (!function || (base == 0x21 && !function->Fixed()))
            return false;
        const int args = base == 0x21 ? function->MinArgs : count & 0x7F;
        // A count the compiler would refuse is not turned into text.
        if (args < function->MinArgs || args > function->MaxArgs)
            return false;
        return PushFunction(QString::fromLatin1(function->Name), args, code == XLSUserDefinedFunctionCode);
    }
    case 0x23: {
        TXLSLinkParameters link;
        if (!Stream.ReadWord(w) || !Stream.ReadWord(code))
            return false;
        link.LinkType = tlName;
        // The stored name index counts from 1; the second word is read and not used.
        link.NameIndex = uint16_t(w - 1);
        FLinkTable->CompileLinkText(link);
        text = link.LinkText;
        break;
    }
    case 0x24:
    case 0x25:
    case 0x2C:
    case 0x2D:
        // 0x24 and 0x2C are single cells, 0x25 and 0x2D areas; only 0x2C and 0x2D take the base
        // cell.
        if (!ReadReference(Stream, base == 0x25 || base == 0x2D, base >= 0x2C, text))
            return false;
        break;
    case 0x29:
        // The word is read and nothing is pushed; the tokens after it still decode in turn.
        return Stream.ReadWord(w);
    case 0x2A:
    case 0x2B:
    case 0x3C:
    case 0x3D: {
        // A reference that points nowhere: #REF!, whatever cells and sheet it names.
        QByteArray skipped;
        const int size = base == 0x2A ? 4 : base == 0x2B ? 8 : base == 0x3C ? 6 : 10;
        if (!Stream.ReadString(skipped, size))
            return false;
        text = XLSErrorText(XLSErrorRef);
        break;
    }
    case 0x39: {
        TXLSLinkParameters link;
        uint16_t reserved = 0;
        if (!Stream.ReadWord(link.ExternSheetIndex) || !Stream.ReadWord(w) || !Stream.ReadWord(reserved))
            return false;
        link.LinkType = tlExternalName;
        link.NameIndex = uint16_t(w - 1);
        FLinkTable->CompileLinkText(link);
        text = link.LinkText;
        break;
    }
    case 0x3A:
    case 0x3B: {
        TXLSLinkParameters link;
        QString ref;
        // A three-dimensional reference holds absolute cells only. The sheet text from the link
        // table comes before "!".
        if (!Stream.ReadWord(link.ExternSheetIndex) || !ReadReference(Stream, base == 0x3B, false, ref))
            return false;
        link.LinkType = tlSheet;
        FLinkTable->CompileLinkText(link);
        text = link.LinkText + u'!' + ref;
        break;
    }
    default:
        return false;
    }
    return PushText(text);
}

bool TPtgParser::PushText(const QString& Text) {
    // Each text counts toward both totals before the limits are tested, and a failed push leaves
    // the stack unchanged. Every wrapping token pushes its operand's text again, so 500
    // parentheses around a 100-character text cost about 300000 characters.
    FWork += Text.size();
    FDecodeWork += Text.size();
    if (Text.size() > MaxFormulaText || FDecodeWork > MaxDecodeWork)
        return false;
    FExpressionStack.append(Text);
    return true;
}

/*
 * Converts data-validation rules between in-memory TCellValidation objects and DV record bodies,
 * and keeps a sheet's rules in TCellValidations. NewRule copies the shared message settings and
 * the first range into a new rule; each Add... call then sets its type-specific fields and hands
 * ownership to AddItem. BuildDVRecord packs type, error style, switches and operator into one
 * flags word, then writes four strings, two compiled formulas and the ranges. ParseDVRecord reads
 * the same layout back in the same order. An explicit list travels as one string constant whose
 * items are separated by U+0000; ExplicitListFormula and ExplicitListText convert in each
 * direction.
 */
#include "workbook/model/xls_cell_validation.h"

#include "workbook/core/easy_stream.h"
#include "workbook/core/xls_error.h"
#include "workbook/formula/ptg_parser.h"
#include "workbook/formula/xls_formula_parser.h"

#include <optional>

namespace {

// Bit masks of the DV flags word. The type sits in the low 3 bits, the error style in bits 4-5 and
// the operator in bits 20-22; these masks are single switches beside them.
constexpr uint32_t ExplicitListFlag = 0x80;
constexpr uint32_t NoDropdownFlag = 0x200;
constexpr uint32_t AllowBlankFlag = 0x100;
constexpr uint32_t ShowInputFlag = 0x40000;
constexpr uint32_t ShowErrorFlag = 0x80000;

[[noreturn]] void BadRecord() {
    throw EXLSError(EXLS_BADCELLPROPERTY);
}

std::unique_ptr<TCellValidation> NewRule(const TCellValidationMessages& m, int rowFrom, int rowTo,
                                         int colFrom, int colTo) {
    auto v = std::make_unique<TCellValidation>();
    v->AllowBlank = m.AllowBlank;
    v->ShowInputMessage = m.ShowInputMessage;
    v->ShowErrorMessage = m.ShowErrorMessage;
    v->ErrorStyle = m.ErrorStyle;
    v->InputTitle = m.InputTitle;
    v->InputMessage = m.InputMessage;
    v->ErrorTitle = m.ErrorTitle;
    v->ErrorMessage = m.ErrorMessage;
    v->Rects.AddRect(rowFrom, rowTo, colFrom, colTo);
    return v;
}

// An explicit list shares type code 3 with a cell-range list and differs only by ExplicitListFlag,
// so ParseDVRecord has to check that flag to tell them apart.
uint32_t TypeBits(TCellValidationType type) {
    switch (type) {
    case cvtNone:
        return 0;
    case cvtIsInteger:
        return 1;
    case cvtIsNumber:
        return 2;
    case cvtInList:
        return 3;
    case cvtInExplicitList:
        return 3 | ExplicitListFlag;
    case cvtIsDate:
        return 4;
    case cvtIsTime:
        return 5;
    case cvtTextLength:
        return 6;
    case cvtCustomFormula:
        return 7;
    }
    // Reached only for a value outside the enumerators listed above; it is written as type code 0.
    return 0;
}

// The text is cut to 0xFFFF characters so that its length fits the 16-bit length word. Option byte
// 1 marks UTF-16, so "Hi" is written as length 2, byte 1, then 4 bytes.
void WriteDVString(TEasyStream& out, const QString& text) {
    if (text.isEmpty()) {
        out.WriteDWord(0x00000001); // one character 0 in 8-bit form
        return;
    }
    const QString s = text.left(0xFFFF);
    out.WriteWord(uint16_t(s.size()));
    out.WriteByte(1);
    out.WriteBytes(s.utf16(), int(s.size() * 2));
}

// Failed reads throw through BadRecord. A zero length returns at once without reading an option
// byte.
QString ReadDVString(TEasyStream& in) {
    uint16_t length = 0;
    uint8_t option = 0;
    if (!in.ReadWord(length))
        BadRecord();
    if (length == 0)
        return {};
    QByteArray bytes;
    if (!in.ReadByte(option) || !in.ReadString(bytes, option & 1 ? length * 2 : length))
        BadRecord();
    // Option bit 0 selects UTF-16 at two bytes per character; otherwise the bytes are Latin-1, one
    // per character.
    if (option & 1)
        return QString(reinterpret_cast<const QChar*>(bytes.constData()), length);
    // A lone zero byte is what WriteDVString writes for an empty text, so it reads back as empty
    // and empty strings survive a write and read.
    return bytes == QByteArray(1, '\0') ? QString() : QString::fromLatin1(bytes);
}

// An explicit list is one string constant whose items are separated by U+0000.
QString ExplicitListFormula(QString list) {
    // One pair of outer quotes is stripped, inner quotes are doubled, and separators become
    // U+0000. With a comma as the formula list separator, a"b,c becomes "a""b", then U+0000, then
    // c".
    list = list.trimmed();
    if (list.size() >= 2 && list.startsWith(u'"') && list.endsWith(u'"'))
        list = list.mid(1, list.size() - 2);
    list.replace(u'"', QStringLiteral("\"\"")).replace(FormulaListSeparator(), QChar(0));
    return u'"' + list + u'"';
}

// Reverses ExplicitListFormula: it drops the outer quotes, un-doubles inner quotes and turns
// U+0000 back into the formula list separator.
QString ExplicitListText(QString decoded) {
    if (decoded.startsWith(u'"'))
        decoded.remove(0, 1);
    if (decoded.endsWith(u'"'))
        decoded.chop(1);
    return decoded.replace(QStringLiteral("\"\""), QStringLiteral("\""))
        .replace(QChar(0), FormulaListSeparator());
}

} // namespace

// Takes ownership of the rule. The returned reference stays valid while the rule remains in the
// list, because the vector holds pointers and growth does not move the rules themselves.
TCellValidation& TCellValidations::AddItem(std::unique_ptr<TCellValidation> V) {
    FValidations.push_back(std::move(V));
    return *FValidations.back();
}

TCellValidation& TCellValidations::AddValidation(TCellValidationType ValidationType,
                                                 TCellValidationOperation Operation,
                                                 const QString& Expression1, const QString& Expression2,
                                                 const TCellValidationMessages& Messages, int AreaRowFrom,
                                                 int AreaRowTo, int AreaColumnFrom, int AreaColumnTo) {
    // The list types need fields this call cannot set (InCellDropdown, separator handling), so
    // they are refused with an Exception.
    if (ValidationType == cvtInList)
        throw Exception(QStringLiteral("Use AddListValidation method for list validations."));
    if (ValidationType == cvtInExplicitList)
        throw Exception(QStringLiteral("Use AddExplicitListValidation method for list validations."));
    auto v = NewRule(Messages, AreaRowFrom, AreaRowTo, AreaColumnFrom, AreaColumnTo);
    v->ValidationType = ValidationType;
    v->ValidationOperation = Operation;
    v->Expression1 = Expression1;
    v->Expression2 = Expression2;
    return AddItem(std::move(v));
}

TCellValidation& TCellValidations::AddListValidation(const QString& ListAreaFormula, bool InCellDropdown,
                                                     const TCellValidationMessages& Messages, int AreaRowFrom,
                                                     int AreaRowTo, int AreaColumnFrom, int AreaColumnTo) {
    auto v = NewRule(Messages, AreaRowFrom, AreaRowTo, AreaColumnFrom, AreaColumnTo);
    v->ValidationType = cvtInList;
    v->InCellDropdown = InCellDropdown;
    v->Expression1 = ListAreaFormula;
    return AddItem(std::move(v));
}

TCellValidation& TCellValidations::AddExplicitListValidation(const QString& ListValues, QChar ListSeparator,
                                                             bool InCellDropdown,
                                                             const TCellValidationMessages& Messages,
                                                             int AreaRowFrom, int AreaRowTo,
                                                             int AreaColumnFrom, int AreaColumnTo) {
    auto v = NewRule(Messages, AreaRowFrom, AreaRowTo, AreaColumnFrom, AreaColumnTo);
    v->ValidationType = cvtInExplicitList;
    v->InCellDropdown = InCellDropdown;
    // When settings were given, a TXLSTextScope built from them is held until the call returns, so
    // FormulaListSeparator below is called while it is in place. Without settings, no scope is
    // made.
    std::optional<TXLSTextScope> scope;
    if (FSettings)
        scope.emplace(*FSettings);
    // For example, "a|b" with ListSeparator '|' is stored as a and b joined by the formula list
    // separator.
    v->Expression1 = QString(ListValues).replace(ListSeparator, FormulaListSeparator());
    return AddItem(std::move(v));
}

QByteArray BuildDVRecord(const TCellValidation& Validation, TXLSFormulaParser& FormulaParser) {
    uint32_t flags = TypeBits(Validation.ValidationType);
    flags |= uint32_t(Validation.ErrorStyle) << 4;
    if (Validation.AllowBlank)
        flags |= AllowBlankFlag;
    if (!Validation.InCellDropdown)
        flags |= NoDropdownFlag;
    if (Validation.ShowInputMessage)
        flags |= ShowInputFlag;
    if (Validation.ShowErrorMessage)
        flags |= ShowErrorFlag;
    // Only operators after cvoBetween add bits, stored as their offset from cvoBetween; cvoGT (5)
    // adds 4 << 20 = 0x400000. cvoNone and cvoBetween both write 0, and parsing reads that back as
    // cvoBetween.
    if (Validation.ValidationOperation > cvoBetween)
        flags |= uint32_t(Validation.ValidationOperation - cvoBetween) << 20;

    TEasyStream out;
    out.WriteDWord(flags);
    WriteDVString(out, Validation.InputTitle);
    WriteDVString(out, Validation.ErrorTitle);
    WriteDVString(out, Validation.InputMessage);
    WriteDVString(out, Validation.ErrorMessage);

    // With no ranges, a default TRangeRect is the base for compiling formulas.
    const TRangeRect base = Validation.Rects.Count() > 0 ? Validation.Rects.Rect(0) : TRangeRect();
    for (QString expression : {Validation.Expression1, Validation.Expression2}) {
        expression = expression.trimmed();
        QByteArray tokens;
        if (!expression.isEmpty()) {
            if (Validation.ValidationType == cvtInExplicitList)
                expression = ExplicitListFormula(expression);
            tokens = FormulaParser.ParseForSharedFormula(expression, base.RowFrom, base.ColumnFrom);
        }
        // Each formula is a 16-bit token length, a zero word, then the tokens. An empty expression
        // writes length 0 and no tokens.
        out.WriteWord(uint16_t(tokens.size()));
        out.WriteWord(0);
        out.WriteBytes(tokens.constData(), int(tokens.size()));
    }
    // Count word, then four words per range: first row, last row, first column, last column.
    out.WriteWord(uint16_t(Validation.Rects.Count()));
    for (int i = 0; i < Validation.Rects.Count(); ++i) {
        const TRangeRect r = Validation.Rects.Rect(i);
        out.WriteWord(r.RowFrom);
        out.WriteWord(r.RowTo);
        out.WriteWord(r.ColumnFrom);
        out.WriteWord(r.ColumnTo);
    }
    return out.Data();
}

void ParseDVRecord(const QByteArray& Body, TCellValidation& Validation, TPtgParser& PtgParser,
                   bool RaiseOnUnknownFormula) {
    TEasyStream in;
    in.Data() = Body;
    uint32_t flags = 0;
    if (!in.ReadDWord(flags))
        BadRecord();
    static constexpr TCellValidationType Types[] = {cvtNone,   cvtIsInteger, cvtIsNumber,   cvtInList,
                                                    cvtIsDate, cvtIsTime,    cvtTextLength, cvtCustomFormula};
    // flags & 7 is always 0..7, and Types has exactly 8 entries, so the index is always in range.
    Validation.ValidationType = Types[flags & 7];
    if (Validation.ValidationType == cvtInList && (flags & ExplicitListFlag))
        Validation.ValidationType = cvtInExplicitList;
    const uint32_t style = (flags >> 4) & 3;
    // Style 3 has no enumerator and is read as cveStop.
    Validation.ErrorStyle = style == 1 ? cveWarning : style == 2 ? cveInfo : cveStop;
    // The operator field is at most 7, so the largest result is cvoBetween + 7 = cvoLTE.
    Validation.ValidationOperation = TCellValidationOperation(cvoBetween + ((flags >> 20) & 7));
    Validation.AllowBlank = flags & AllowBlankFlag;
    Validation.InCellDropdown = !(flags & NoDropdownFlag);
    Validation.ShowInputMessage = flags & ShowInputFlag;
    Validation.ShowErrorMessage = flags & ShowErrorFlag;
    Validation.InputTitle = ReadDVString(in);
    Validation.ErrorTitle = ReadDVString(in);
    Validation.InputMessage = ReadDVString(in);
    Validation.ErrorMessage = ReadDVString(in);

    // The formulas come before the ranges in the record but are decoded after them, since decoding
    // needs the first cell of the first range as its base.
    QByteArray formulas[2];
    for (QByteArray& formula : formulas) {
        uint16_t length = 0, reserved = 0;
        if (!in.ReadWord(length) || !in.ReadWord(reserved) || !in.ReadString(formula, length))
            BadRecord();
    }
    uint16_t count = 0;
    // Checking that 8 bytes per range remain up front lets the ReadWord calls below go unchecked.
    if (!in.ReadWord(count) || in.ReadableSize() < 8 * count)
        BadRecord();
    // Reset first, so that a rule being refilled keeps none of its earlier ranges.
    Validation.Rects = TRangeRects();
    for (int i = 0; i < count; ++i) {
        uint16_t r[4];
        for (uint16_t& v : r)
            in.ReadWord(v);
        // Only the low byte of each column word is used, because a column must fit in a byte.
        Validation.Rects.AddRect(r[0], r[1], r[2] & 0xFF, r[3] & 0xFF);
    }
    const TRangeRect base = count > 0 ? Validation.Rects.Rect(0) : TRangeRect();
    QString* expressions[2] = {&Validation.Expression1, &Validation.Expression2};
    for (int i = 0; i < 2; ++i) {
        // Cleared before decoding, so an absent or undecodable formula leaves the expression
        // empty.
        expressions[i]->clear();
        if (formulas[i].isEmpty())
            continue;
        // A nonzero result means decoding failed. That either throws or skips the formula,
        // depending on RaiseOnUnknownFormula.
        if (PtgParser.Decode(formulas[i], base.RowFrom, base.ColumnFrom) != 0) {
            if (RaiseOnUnknownFormula)
                throw EXLSError(EXLS_UNKNOWNFORMULA);
            continue;
        }
        *expressions[i] = Validation.ValidationType == cvtInExplicitList
                              ? ExplicitListText(PtgParser.Expression())
                              : PtgParser.Expression();
    }
}

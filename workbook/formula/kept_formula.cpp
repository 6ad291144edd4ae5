#include "workbook/formula/kept_formula.h"

#include "workbook/core/byte_reader.h"
#include "workbook/core/byte_writer.h"
#include "workbook/core/range_rects.h"
#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/formula/xls_link_table.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One token of a token array: where it starts, its kind without the class bits, and its size.
struct TPtgSpan {
    int Offset;
    uint8_t Base;
    int Size;
};

uint16_t WordAt(QByteArrayView Bytes, int At) {
    return qFromLittleEndian<uint16_t>(Bytes.data() + At);
}

// The bytes after the token byte at At - 1, or -1 for a token the kept form cannot carry: unknown
// ones, and those that point into records that are not kept (array formulas, data tables, the
// extended tokens of older files).
int DataSize(uint8_t Base, QByteArrayView Tokens, int At) {
    const int left = int(Tokens.size()) - At;
    switch (Base) {
    case 0x17:
        if (left < 2)
            return -1;
        return 2 + uint8_t(Tokens[At]) * (Tokens[At + 1] & 1 ? 2 : 1);
    case 0x19:
        if (left < 3)
            return -1;
        return 3 + (Tokens[At] & 0x04 ? 2 * (WordAt(Tokens, At + 1) + 1) : 0); // a CHOOSE's jump table
    case 0x1C:
    case 0x1D:
        return 1;
    case 0x1E:
    case 0x21:
    case 0x29:
        return 2;
    case 0x22:
        return 3;
    case 0x23:
    case 0x24:
    case 0x2A:
    case 0x2C:
        return 4;
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x39:
    case 0x3A:
    case 0x3C:
        return 6;
    case 0x20:
        return 7;
    case 0x1F:
    case 0x25:
    case 0x2B:
    case 0x2D:
        return 8;
    case 0x3B:
    case 0x3D:
        return 10;
    default:
        return Base >= 0x03 && Base <= 0x16 ? 0 : -1; // operators, parentheses, a missing argument
    }
}

std::optional<std::vector<TPtgSpan>> Split(QByteArrayView Tokens) {
    std::vector<TPtgSpan> spans;
    for (int at = 0; at < Tokens.size();) {
        const uint8_t ptg = uint8_t(Tokens[at]);
        const uint8_t base = ptg >= 0x20 ? uint8_t((ptg & 0x1F) | 0x20) : ptg;
        const int size = DataSize(base, Tokens, at + 1);
        if (size < 0 || size > Tokens.size() - at - 1)
            return std::nullopt;
        spans.push_back({at, base, 1 + size});
        at += 1 + size;
    }
    return spans;
}

bool IsSheetToken(uint8_t Base) {
    return Base == 0x3A || Base == 0x3B || Base == 0x3C || Base == 0x3D;
}

bool IsLinkToken(uint8_t Base) {
    return Base == 0x23 || Base == 0x39 || IsSheetToken(Base);
}

// The file's reference a link token holds: its kind, sheet reference and name index.
uint64_t LinkKey(QByteArrayView Tokens, const TPtgSpan& Span) {
    const int at = Span.Offset + 1;
    if (Span.Base == 0x23)
        return uint64_t(1) << 40 | WordAt(Tokens, at);
    if (Span.Base == 0x39)
        return uint64_t(2) << 40 | uint64_t(WordAt(Tokens, at)) << 16 | WordAt(Tokens, at + 2);
    return uint64_t(3) << 40 | WordAt(Tokens, at);
}

[[noreturn]] void RaiseUnknownFormula(int) {
    throw EXLSError(EXLS_UNKNOWNFORMULA);
}

// The same token in its #REF! form, which has the same size and class: a name or a cell becomes an
// error reference, an area an error area, a 3-D reference an error 3-D reference.
char ErrorPtg(char Ptg, uint8_t Base) {
    const uint8_t cls = uint8_t(Ptg) & 0x60;
    switch (Base) {
    case 0x23:
    case 0x24:
    case 0x2C:
        return char(cls | 0x0A);
    case 0x25:
    case 0x2D:
        return char(cls | 0x0B);
    case 0x3A:
    case 0x3C:
        return char(cls | 0x1C);
    default:
        return char(cls | 0x1D);
    }
}

// The index of the defined name a name link stands for in the table being written, or -1 when it is
// gone (a name local to a deleted sheet, or a named range of one).
int WrittenNameIndex(const TXLSLinkTable& Links, const QString& Name, int Scope) {
    const TXLSLinkDocument& local = Links.LocalDocument();
    for (int i = 0; i < local.NameCount(); ++i) {
        const TXLSLinkName& name = local.Names(i);
        if (name.IsFunction || name.Name != Name)
            continue;
        // Print areas and titles belong to their sheet as they are written.
        const int scope =
            name.BuiltInName != binNoName && name.ScopeSheet < 0 ? name.SheetIndex : name.ScopeSheet;
        if (Scope < 0 ? name.ScopeSheet < 0 : scope == Scope)
            return i;
    }
    return -1;
}

// The coordinates of a cell or area token (Data: its first row), columns with their relative flags in
// the top bits.
struct TRefFields {
    char* Data;
    bool Area;
    uint16_t Field(int Index) const { return qFromLittleEndian<uint16_t>(Data + 2 * Index); }
    void SetField(int Index, uint16_t Value) const { qToLittleEndian(Value, Data + 2 * Index); }
    int RowAt(int End) const { return Field(Area ? End : 0); }
    uint16_t ColumnAt(int End) const { return Field(Area ? 2 + End : 1); }
    int ColumnField(int End) const { return Area ? 2 + End : 1; }
    int RowField(int End) const { return Area ? End : 0; }
};

bool IsCellToken(uint8_t Base) {
    return Base == 0x24 || Base == 0x25 || Base == 0x3A || Base == 0x3B || Base == 0x2C || Base == 0x2D;
}

// A reference without a sheet part: plain, or relative to the cell it is used in (the form of
// conditional formats), whose relative parts are offsets.
bool IsOnSheetToken(uint8_t Base) {
    return Base == 0x24 || Base == 0x25 || Base == 0x2C || Base == 0x2D;
}

bool IsAreaToken(uint8_t Base) {
    return Base == 0x25 || Base == 0x3B || Base == 0x2D;
}

// The token's cells moved as Shift says; false when they are all gone. A name's references move only
// where every part the edit moves is fixed: a relative part is an offset from where the name is used.
bool ShiftRefFields(const TRefFields& Ref, const TCellShift& Shift, bool AbsoluteOnly) {
    const uint16_t columns = Ref.ColumnAt(0) | Ref.ColumnAt(1);
    if (AbsoluteOnly &&
        (((columns & 0x8000) && Shift.MovesRows()) || ((columns & 0x4000) && Shift.MovesColumns())))
        return true;
    const int ends = Ref.Area ? 2 : 1;
    TRangeRect rect{uint16_t(Ref.RowAt(0)), uint16_t(Ref.RowAt(ends - 1)), uint8_t(Ref.ColumnAt(0) & 0xFF),
                    uint8_t(Ref.ColumnAt(ends - 1) & 0xFF), 0};
    const bool rowsSwapped = rect.RowFrom > rect.RowTo, columnsSwapped = rect.ColumnFrom > rect.ColumnTo;
    if (rowsSwapped)
        std::swap(rect.RowFrom, rect.RowTo);
    if (columnsSwapped)
        std::swap(rect.ColumnFrom, rect.ColumnTo);
    const auto shifted = Shift.Apply(rect);
    if (!shifted)
        return false;
    for (int end = 0; end < ends; ++end) {
        const bool low = (end == 0) != rowsSwapped, left = (end == 0) != columnsSwapped;
        Ref.SetField(Ref.RowField(end), low ? shifted->RowFrom : shifted->RowTo);
        const uint16_t column = left ? shifted->ColumnFrom : shifted->ColumnTo;
        Ref.SetField(Ref.ColumnField(end), uint16_t((Ref.Field(Ref.ColumnField(end)) & 0xFF00) | column));
    }
    return true;
}

} // namespace

uint32_t SubstituteSheet(const TSheetSubstitutes& Substitutes, uint32_t Sheet) {
    for (const auto& [from, to] : Substitutes)
        if (from == Sheet)
            return to;
    return Sheet;
}

uint32_t TKeptLinks::FileSheet(int Index) const {
    return Index >= 0 && size_t(Index) < FFileSheets.size() ? FFileSheets[size_t(Index)] : 0;
}

TKeptLinks::TLink TKeptLinks::SheetLink(const TXLSLinkTable& Links, uint16_t Ixti) const {
    if (Ixti >= Links.ItemCount())
        throw EXLSError(EXLS_INVALIDLINKTABLE);
    const TXLSLinkTableItem& item = Links.Items(Ixti);
    TLink link;
    if (item.DocumentIndex == Links.GetLocalDocumentIndex()) {
        // A sheet the file marks as deleted, or one it does not have, stays gone.
        link.Kind = TLink::Sheets;
        link.First = FileSheet(item.FirstSheet);
        link.Last = FileSheet(item.LastSheet);
        return link;
    }
    TXLSLinkParameters text;
    text.LinkType = tlSheet;
    text.ExternSheetIndex = Ixti;
    Links.CompileLinkText(text);
    link.Text = text.LinkText;
    return link;
}

bool TKeptLinks::Remember(QByteArrayView Tokens, const TXLSLinkTable& Links, int64_t& Added) {
    const auto spans = Split(Tokens);
    if (!spans)
        return false;
    try {
        for (const TPtgSpan& span : *spans) {
            if (!IsLinkToken(span.Base))
                continue;
            const uint64_t key = LinkKey(Tokens, span);
            if (FLinks.contains(key))
                continue;
            const int at = span.Offset + 1;
            TLink link;
            if (span.Base == 0x23) {
                const int index = WordAt(Tokens, at) - 1;
                if (index < 0 || index >= Links.LocalDocument().NameCount())
                    return false;
                const TXLSLinkName& name = Links.LocalDocument().Names(index);
                link.Kind = TLink::Name;
                link.Text = name.Name;
                link.Scope = FileSheet(name.ScopeSheet);
                link.Function = name.IsFunction;
            } else if (span.Base == 0x39) {
                TXLSLinkParameters text;
                text.LinkType = tlExternalName;
                text.ExternSheetIndex = WordAt(Tokens, at);
                text.NameIndex = uint16_t(WordAt(Tokens, at + 2) - 1);
                Links.CompileLinkText(text);
                link.Text = text.LinkText;
            } else {
                link = SheetLink(Links, WordAt(Tokens, at));
            }
            Added += 2 * link.Text.size() + 64;
            FLinks.insert(key, link);
        }
    } catch (const EXLSError&) {
        return false; // a sheet or name the file does not have
    }
    return true;
}

void TKeptLinks::DropSheet(uint32_t Sheet, const std::function<uint32_t(int)>& IdAt,
                           const std::function<int(uint32_t)>& PositionOf) {
    for (TLink& link : FLinks) {
        if (link.Kind != TLink::Sheets || link.First == link.Last ||
            (link.First != Sheet && link.Last != Sheet))
            continue;
        const int first = PositionOf(link.First), last = PositionOf(link.Last);
        if (first < 0 || last < 0)
            continue;
        const int step = first < last ? 1 : -1;
        if (link.First == Sheet)
            link.First = IdAt(first + step);
        if (link.Last == Sheet)
            link.Last = IdAt(last - step);
    }
}

std::optional<TKeptFormula> TKeptFormula::FromCell(QByteArrayView Tokens, QByteArrayView Extra,
                                                   const TXLSLinkTable& Links, TKeptLinks& Kept,
                                                   int64_t& Added) {
    if (Tokens.isEmpty() || !Kept.Remember(Tokens, Links, Added))
        return std::nullopt;
    TKeptFormula kept;
    kept.FTokens = Tokens.toByteArray();
    kept.FExtra = Extra.toByteArray();
    return kept;
}

std::optional<TKeptFormula> TKeptFormula::FromShared(QByteArrayView Tokens, int Row, int Column,
                                                     const TXLSLinkTable& Links, TKeptLinks& Kept,
                                                     int64_t& Added) {
    QByteArray tokens = Tokens.toByteArray();
    const auto spans = Split(tokens);
    if (!spans)
        return std::nullopt;
    for (const TPtgSpan& span : *spans) {
        if (span.Base != 0x2C && span.Base != 0x2D)
            continue;
        // A cell or area relative to the cell: the plain token of the same class, with the offsets
        // added where a part is relative.
        char* token = tokens.data() + span.Offset;
        token[0] = char(token[0] - 0x08);
        const bool area = span.Base == 0x2D;
        const int rows = area ? 2 : 1;
        for (int i = 0; i < rows; ++i) {
            char* row = token + 1 + 2 * i;
            char* column = token + 1 + 2 * rows + 2 * i;
            const uint8_t flags = uint8_t(column[1]);
            if (flags & 0x80)
                qToLittleEndian(uint16_t(qFromLittleEndian<uint16_t>(row) + Row), row);
            if (flags & 0x40)
                column[0] = char(uint8_t(column[0]) + Column);
        }
    }
    return FromCell(tokens, {}, Links, Kept, Added);
}

bool TKeptFormula::ForFile(const TKeptLinks& Kept, TXLSLinkTable& Links, const TSheetIndexOf& IndexOf,
                           QByteArray& Tokens, const TSheetSubstitutes& Substitutes) const {
    Tokens = FTokens;
    const auto spans = Split(Tokens);
    if (!spans)
        return false;
    const auto sheetIndex = [&](uint32_t id) {
        return id == 0 ? -1 : IndexOf(SubstituteSheet(Substitutes, id));
    };
    for (const TPtgSpan& span : *spans) {
        if (!IsLinkToken(span.Base))
            continue;
        const auto found = Kept.FLinks.constFind(LinkKey(Tokens, span));
        if (found == Kept.FLinks.constEnd())
            return false;
        char* token = Tokens.data() + span.Offset;
        char* data = token + 1;
        switch (found->Kind) {
        case TKeptLinks::TLink::Name: {
            if (found->Function) {
                qToLittleEndian(Links.FindOrAddFunctionName(found->Text), data);
                break;
            }
            const int scope = found->Scope == 0 ? -1 : sheetIndex(found->Scope);
            const int index =
                found->Scope != 0 && scope < 0 ? -1 : WrittenNameIndex(Links, found->Text, scope);
            if (index < 0) {
                token[0] = ErrorPtg(token[0], span.Base);
                std::memset(data, 0, 4);
            } else {
                qToLittleEndian(uint16_t(index + 1), data);
            }
            break;
        }
        case TKeptLinks::TLink::Sheets: {
            const int first = sheetIndex(found->First), last = sheetIndex(found->Last);
            const int local = Links.GetLocalDocumentIndex();
            int ixti;
            if (first < 0 || last < 0) {
                ixti = Links.FindOrAddSheetRef(local, 0xFFFF, 0xFFFF); // a deleted sheet
                token[0] = ErrorPtg(token[0], span.Base);
            } else {
                ixti = Links.FindOrAddSheetRef(local, std::min(first, last), std::max(first, last));
            }
            qToLittleEndian(uint16_t(ixti), data);
            break;
        }
        case TKeptLinks::TLink::Other: {
            TXLSLinkParameters link;
            link.LinkText = found->Text;
            if (IsSheetToken(span.Base))
                link.LinkText += QStringLiteral("!A1");
            if (!Links.ParseLinkText(link))
                return false;
            if (span.Base == 0x39) {
                if (link.LinkType != tlExternalName)
                    return false;
                qToLittleEndian(link.ExternSheetIndex, data);
                qToLittleEndian(uint16_t(link.NameIndex), data + 2);
            } else {
                if (link.LinkType != tlExternal3dRef)
                    return false;
                qToLittleEndian(link.ExternSheetIndex, data);
            }
            break;
        }
        }
    }
    return true;
}

void TKeptFormula::FollowShift(const TKeptLinks& Kept, const TSheetSubstitutes& Substitutes,
                               const TKeptShift& Edit) {
    const auto spans = Split(FTokens);
    if (!spans)
        return;
    for (const TPtgSpan& span : *spans) {
        if (!IsCellToken(span.Base))
            continue;
        const bool plain = IsOnSheetToken(span.Base);
        if (plain ? !Edit.OnSheet : !CoversEditedSheet(Kept, Substitutes, Edit, LinkKey(FTokens, span)))
            continue;
        char* token = FTokens.data() + span.Offset;
        const TRefFields ref{token + (plain ? 1 : 3), IsAreaToken(span.Base)};
        // An offset moves with the cell it counts from: only the fixed parts follow, in the direction the
        // edit moves; a block moved elsewhere takes along no reference with offsets.
        const bool offsets = span.Base == 0x2C || span.Base == 0x2D;
        if (offsets && Edit.Shift->Kind == TCellShift::Block &&
            ((ref.ColumnAt(0) | ref.ColumnAt(ref.Area ? 1 : 0)) & 0xC000))
            continue;
        if (!ShiftRefFields(ref, *Edit.Shift, Edit.AbsoluteOnly || offsets))
            token[0] = ErrorPtg(token[0], span.Base);
    }
}

bool TKeptFormula::CoversEditedSheet(const TKeptLinks& Kept, const TSheetSubstitutes& Substitutes,
                                     const TKeptShift& Edit, uint64_t Link) {
    const auto found = Kept.FLinks.constFind(Link);
    if (found == Kept.FLinks.constEnd() || found->Kind != TKeptLinks::TLink::Sheets)
        return false;
    const uint32_t first = SubstituteSheet(Substitutes, found->First);
    const uint32_t last = SubstituteSheet(Substitutes, found->Last);
    if (first == last)
        return first == Edit.Sheet;
    if (!Edit.SheetRanges)
        return false;
    if (!Edit.Position)
        return first == Edit.Sheet || last == Edit.Sheet;
    const int a = Edit.Position(first), b = Edit.Position(last), at = Edit.Position(Edit.Sheet);
    return a >= 0 && b >= 0 && at >= std::min(a, b) && at <= std::max(a, b);
}

void TKeptFormula::OffsetRelative(int RowOffset, int ColumnOffset) {
    const auto spans = Split(FTokens);
    if (!spans)
        return;
    for (const TPtgSpan& span : *spans) {
        // Offsets (conditional formats' references) count from the cell they are used in already.
        if (!IsCellToken(span.Base) || span.Base == 0x2C || span.Base == 0x2D)
            continue;
        char* token = FTokens.data() + span.Offset;
        const bool plain = IsOnSheetToken(span.Base);
        const TRefFields ref{token + (plain ? 1 : 3), IsAreaToken(span.Base)};
        bool inside = true;
        for (int end = 0; end < (ref.Area ? 2 : 1); ++end) {
            const uint16_t column = ref.ColumnAt(end);
            const int row = ref.RowAt(end) + (column & 0x8000 ? RowOffset : 0);
            const int col = (column & 0xFF) + (column & 0x4000 ? ColumnOffset : 0);
            inside = inside && row >= 0 && row <= XLSMaxRow && col >= 0 && col <= XLSMaxColumn;
            if (!inside)
                break;
            ref.SetField(ref.RowField(end), uint16_t(row));
            ref.SetField(ref.ColumnField(end), uint16_t((column & 0xFF00) | col));
        }
        if (!inside)
            token[0] = ErrorPtg(token[0], span.Base);
    }
}

QByteArray TKeptFormula::Serialize() const {
    return TByteWriter()
        .DWord(uint32_t(FTokens.size()))
        .Bytes(FTokens)
        .DWord(uint32_t(FExtra.size()))
        .Bytes(FExtra)
        .Take();
}

std::optional<TKeptFormula> TKeptFormula::Deserialize(QByteArrayView Bytes) {
    TByteReader in(Bytes, &RaiseUnknownFormula);
    TKeptFormula kept;
    try {
        kept.FTokens = in.Bytes(int(in.DWord()));
        kept.FExtra = in.Bytes(int(in.DWord()));
    } catch (const EXLSError&) {
        return std::nullopt;
    }
    return kept;
}

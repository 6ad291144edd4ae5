#include "workbook/formula/kept_formula.h"

#include "workbook/core/byte_reader.h"
#include "workbook/core/byte_writer.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/formula/xls_link_table.h"

#include <QtEndian>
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

// The text of the sheets or name a token points to, through the link table it was read with.
QString LinkText(QByteArrayView Tokens, const TPtgSpan& Span, const TXLSLinkTable& Links) {
    TXLSLinkParameters link;
    const int at = Span.Offset + 1;
    if (Span.Base == 0x23) // a name local to a sheet with its sheet, whatever sheet the formula is on
        return Links.NameLinkText(WordAt(Tokens, at) - 1, -1);
    if (Span.Base == 0x39) {
        link.LinkType = tlExternalName;
        link.ExternSheetIndex = WordAt(Tokens, at);
        link.NameIndex = uint16_t(WordAt(Tokens, at + 2) - 1);
    } else {
        link.LinkType = tlSheet;
        link.ExternSheetIndex = WordAt(Tokens, at);
    }
    Links.CompileLinkText(link);
    return link.LinkText;
}

[[noreturn]] void RaiseUnknownFormula(int) {
    throw EXLSError(EXLS_UNKNOWNFORMULA);
}

} // namespace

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
            TLink link;
            link.Text = LinkText(Tokens, span, Links);
            link.Function = span.Base == 0x23 &&
                            Links.LocalDocument().Names(WordAt(Tokens, span.Offset + 1) - 1).IsFunction;
            Added += 2 * link.Text.size() + 64;
            FLinks.insert(key, link);
        }
    } catch (const EXLSError&) {
        return false; // a sheet or name the file does not have
    }
    return true;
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

bool TKeptFormula::ForFile(const TKeptLinks& Kept, TXLSLinkTable& Links, QByteArray& Tokens) const {
    Tokens = FTokens;
    const auto spans = Split(Tokens);
    if (!spans)
        return false;
    for (const TPtgSpan& span : *spans) {
        if (!IsLinkToken(span.Base))
            continue;
        const auto found = Kept.FLinks.constFind(LinkKey(Tokens, span));
        if (found == Kept.FLinks.constEnd())
            return false;
        char* data = Tokens.data() + span.Offset + 1;
        if (found->Function) {
            qToLittleEndian(Links.FindOrAddFunctionName(found->Text), data);
            continue;
        }
        TXLSLinkParameters link;
        link.LinkText = found->Text;
        if (IsSheetToken(span.Base))
            link.LinkText += QStringLiteral("!A1");
        if (!Links.ParseLinkText(link))
            return false;
        if (span.Base == 0x23) {
            if (link.LinkType != tlName)
                return false;
            qToLittleEndian(uint16_t(link.NameIndex), data);
        } else if (span.Base == 0x39) {
            if (link.LinkType != tlExternalName)
                return false;
            qToLittleEndian(link.ExternSheetIndex, data);
            qToLittleEndian(uint16_t(link.NameIndex), data + 2);
        } else {
            if (link.LinkType != tl3dRef && link.LinkType != tl3dRefMsheet &&
                link.LinkType != tlExternal3dRef)
                return false;
            qToLittleEndian(link.ExternSheetIndex, data);
        }
    }
    return true;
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

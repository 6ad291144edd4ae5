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

// The text of the sheets or name a token points to, through the link table it was read with.
QString LinkText(QByteArrayView Tokens, const TPtgSpan& Span, const TXLSLinkTable& Links) {
    TXLSLinkParameters link;
    const int at = Span.Offset + 1;
    if (Span.Base == 0x23) {
        link.LinkType = tlName;
        link.NameIndex = uint16_t(WordAt(Tokens, at) - 1);
    } else if (Span.Base == 0x39) {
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

[[noreturn]] void RaiseDamaged(int) {
    throw EXLSError(EXLS_UNKNOWNFORMULA);
}

} // namespace

std::optional<TKeptFormula> TKeptFormula::FromCell(QByteArrayView Tokens, QByteArrayView Extra,
                                                   const TXLSLinkTable& Links) {
    const auto spans = Split(Tokens);
    if (!spans || spans->empty())
        return std::nullopt;
    TKeptFormula kept;
    try {
        for (const TPtgSpan& span : *spans)
            if (IsLinkToken(span.Base))
                kept.FLinks << LinkText(Tokens, span, Links);
    } catch (const EXLSError&) {
        return std::nullopt; // a sheet or name the file does not have
    }
    kept.FTokens = Tokens.toByteArray();
    kept.FExtra = Extra.toByteArray();
    return kept;
}

std::optional<TKeptFormula> TKeptFormula::FromShared(QByteArrayView Tokens, int Row, int Column,
                                                     const TXLSLinkTable& Links) {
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
    return FromCell(tokens, {}, Links);
}

bool TKeptFormula::ForFile(TXLSLinkTable& Links, QByteArray& Tokens) const {
    Tokens = FTokens;
    const auto spans = Split(Tokens);
    if (!spans)
        return false;
    qsizetype next = 0;
    for (const TPtgSpan& span : *spans) {
        if (!IsLinkToken(span.Base))
            continue;
        if (next >= FLinks.size())
            return false;
        TXLSLinkParameters link;
        link.LinkText = FLinks[next++];
        if (IsSheetToken(span.Base))
            link.LinkText += QStringLiteral("!A1");
        if (!Links.ParseLinkText(link))
            return false;
        char* data = Tokens.data() + span.Offset + 1;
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
    return next == FLinks.size();
}

QByteArray TKeptFormula::Serialize() const {
    TByteWriter out;
    out.DWord(uint32_t(FTokens.size())).Bytes(FTokens).DWord(uint32_t(FExtra.size())).Bytes(FExtra);
    out.Word(uint16_t(FLinks.size()));
    for (const QString& link : FLinks)
        out.WideString16(link);
    return out.Take();
}

std::optional<TKeptFormula> TKeptFormula::Deserialize(QByteArrayView Bytes) {
    TByteReader in(Bytes, &RaiseDamaged);
    TKeptFormula kept;
    try {
        kept.FTokens = in.Bytes(int(in.DWord()));
        kept.FExtra = in.Bytes(int(in.DWord()));
        for (int count = in.Word(); count > 0; --count) {
            const int cch = in.Word();
            in.Byte();
            kept.FLinks << RawBytesToWide(in.Bytes(2 * cch));
        }
    } catch (const EXLSError&) {
        return std::nullopt;
    }
    return kept;
}

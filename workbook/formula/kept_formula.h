#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

class TXLSLinkTable;

// The sheets and names that the kept formulas of one workbook point to, as text, each once. A kept
// formula holds the references of the file it was read from; they find their text here and, through
// it, their entries in the link table the workbook is written with, which is not the one it was read
// with.
class TKeptLinks {
public:
    // Remembers the text of every sheet or name a token array points to through Links, the table the
    // file was read with; false when one of them points nowhere. Added grows by the bytes remembered.
    bool Remember(QByteArrayView Tokens, const TXLSLinkTable& Links, int64_t& Added);
    void Clear() { FLinks.clear(); }
    bool IsEmpty() const { return FLinks.isEmpty(); }

private:
    friend class TKeptFormula;
    struct TLink {
        QString Text;
        bool Function = false; // a hidden name through which a newer function is called
    };
    QHash<uint64_t, TLink> FLinks;
};

// A formula kept as the tokens its file stored, for the formulas that cannot become text (array
// constants, unions, intersections and the like): it is written back as it was read.
class TKeptFormula {
public:
    // A cell formula's tokens (rgce) and extra data (rgcb); nothing when a token is unknown or points
    // into records that are not kept (array formulas and data tables), or a link is out of range. The
    // texts of its links go to Kept, which Added tells how much grew.
    static std::optional<TKeptFormula> FromCell(QByteArrayView Tokens, QByteArrayView Extra,
                                                const TXLSLinkTable& Links, TKeptLinks& Kept, int64_t& Added);
    // A shared formula's tokens for one of its cells: the references relative to the cell made plain.
    static std::optional<TKeptFormula> FromShared(QByteArrayView Tokens, int Row, int Column,
                                                  const TXLSLinkTable& Links, TKeptLinks& Kept,
                                                  int64_t& Added);

    // The tokens for a file written with Links (which may gain entries), the links found in Kept;
    // false when a sheet or name is not there any more.
    bool ForFile(const TKeptLinks& Kept, TXLSLinkTable& Links, QByteArray& Tokens) const;
    const QByteArray& Extra() const { return FExtra; }

    // The bytes a cell keeps, and back; a damaged form gives nothing.
    QByteArray Serialize() const;
    static std::optional<TKeptFormula> Deserialize(QByteArrayView Bytes);

private:
    QByteArray FTokens;
    QByteArray FExtra;
};

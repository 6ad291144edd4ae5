#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <optional>

class TXLSLinkTable;

// A formula kept as the tokens its file stored, for the formulas that cannot become text (array
// constants, unions, intersections and the like): it is written back as it was read. Its references to
// sheets and names are kept as their text, so that they find their entries in the link table the
// workbook is written with, which is not the one it was read with.
class TKeptFormula {
public:
    // A cell formula's tokens (rgce) and extra data (rgcb); nothing when a token is unknown or points
    // into records that are not kept (array formulas and data tables), or a link is out of range.
    static std::optional<TKeptFormula> FromCell(QByteArrayView Tokens, QByteArrayView Extra,
                                                const TXLSLinkTable& Links);
    // A shared formula's tokens for one of its cells: the references relative to the cell made plain.
    static std::optional<TKeptFormula> FromShared(QByteArrayView Tokens, int Row, int Column,
                                                  const TXLSLinkTable& Links);

    // The tokens for a file written with Links (which may gain entries); false when a sheet or name
    // is not there any more.
    bool ForFile(TXLSLinkTable& Links, QByteArray& Tokens) const;
    const QByteArray& Extra() const { return FExtra; }

    // The bytes a cell keeps, and back; a damaged form gives nothing.
    QByteArray Serialize() const;
    static std::optional<TKeptFormula> Deserialize(QByteArrayView Bytes);

private:
    QByteArray FTokens;
    QByteArray FExtra;
    QStringList FLinks; // the text of each sheet or name token, in token order
};

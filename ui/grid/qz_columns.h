#pragma once

#include "ui/grid/qz_column.h"

#include <QHash>
#include <memory>
#include <vector>

class QFontMetrics;

// The text with every digit the font's widest: as wide as the widest value of its shape ever is.
QString WithWidestDigits(QString Text, const QFontMetrics& Metrics);

// One column's settings as a dialog edits them or another grid takes them over.
struct TQzColumnState {
    QString FieldName;
    TQzColumnLook Look;
    int Width = 0;
    bool Visible = true;
};

// The grid's columns in their shown order. The view's model has one column per visible field; the
// looks, widths, places and visibility of the columns are remembered by field name while the dataset
// is closed and given back when it opens with those fields again.
class TQzColumns {
public:
    explicit TQzColumns(TQZRXDBGrid& Grid) : FGrid(Grid) {}
    TQZRXDBGrid& Grid() const { return FGrid; }

    // The columns the view has (while its model changes, those both sides know).
    int Count() const;
    // The column at a place (0 first).
    TQzColumn* Items(int Index) const;
    TQzColumn* operator[](int Index) const { return Items(Index); }
    TQzColumn* ByLogical(int Logical) const;
    // The first column of that field name (exact), or null.
    TQzColumn* FindField(const QString& FieldName) const;
    // The first column of that field name ignoring case, or null.
    TQzColumn* FindFieldIgnoreCase(const QString& FieldName) const;

    // Moves a column between places; a place past the end means the last.
    void Move(int From, int To);
    // Remembers what the view shows before its model resets, and shows it again afterwards.
    void Remember();
    void Rebuild();
    // Every column's settings, in the shown order.
    std::vector<TQzColumnState> States() const;
    // Gives the columns those settings, matched by field name, and that order; columns of fields that
    // are not listed keep theirs and follow the listed ones.
    void SetStates(const std::vector<TQzColumnState>& States);
    // The look and width (-1: as wide as the field needs) of a field's column; given when the dataset
    // opens with the field, after the columns known before, or at once to a column already shown.
    void Define(const QString& FieldName, const TQzColumnLook& Look, int Width);
    // The look a new column of the field starts with.
    TQzColumnLook DefaultLook(const TField* Field) const;

private:
    int DefaultWidth(const TField* Field, const QString& Caption) const;
    struct TSaved {
        TQzColumnLook Look;
        int Index = 0;
        int Width = 0; // -1: as wide as the field needs
        bool Visible = true;
    };
    TQZRXDBGrid& FGrid;
    std::vector<std::unique_ptr<TQzColumn>> FItems; // by logical index
    QHash<QString, TSaved> FSaved;
};

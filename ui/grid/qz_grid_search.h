#pragma once

#include <QPointer>
#include <QString>

class TQZRXDBGrid;

// The text search behind the grid's find dialog. It walks the records from the selected column,
// forwards or backwards, and tests the text columns (string fields, hidden ones included) for the
// pattern, both sides upper-cased with the system locale's linguistic rules. A hit moves the cursor and
// the selected column there; no hit leaves the dataset on the record the search began on. The walk
// pumps messages after every record, so that Stop can end it, and ends at once when the grid goes.
class TQzGridSearch {
public:
    explicit TQzGridSearch(TQZRXDBGrid* Grid = nullptr) : FGrid(Grid) {}

    void SetGrid(TQZRXDBGrid* Grid);
    TQZRXDBGrid* Grid() const { return FGrid; }
    bool FindNext(const QString& Text) { return Search(Text, true); }
    bool FindPrior(const QString& Text) { return Search(Text, false); }
    // A new text: the next forward search starts again at the first record.
    void TextChanged();
    // Ends a running search at its next record (as one without a hit).
    void Stop() { FIsStop = true; }
    bool Finding() const { return FFinding; }

    bool FindFirst = true;
    int LastFoundIndex = -1;

private:
    bool Search(const QString& Text, bool Forward);
    bool Hit(int Place, const QString& Pattern) const;

    QPointer<TQZRXDBGrid> FGrid;
    bool FFinding = false;
    bool FIsStop = false;
};

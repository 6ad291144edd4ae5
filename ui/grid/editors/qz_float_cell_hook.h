#pragma once

#include "data/db/field.h"

class TQZRXDBGrid;

// Arithmetic in float cells: while a float field's cell is edited, the grid takes the field's text
// handler and lets every character through, so that "2*3+1" can be typed; the text is then worked out
// as an arithmetic expression (never run as a program) and stored as a number. A text that is no
// expression shows "Hatalı işlem girişi." and leaves the value as it was. One field at a time.
class TQzFloatCellHook {
public:
    explicit TQzFloatCellHook(TQZRXDBGrid& Grid) : FGrid(Grid) {}
    ~TQzFloatCellHook();
    TQzFloatCellHook(const TQzFloatCellHook&) = delete;
    TQzFloatCellHook& operator=(const TQzFloatCellHook&) = delete;

    // Before a cell is edited: hooks the field when the grid has its general component, the field is
    // a float field and no field is hooked yet.
    void Hook(TField* Field);
    // Gives the field back its handler and characters (column or grid left, dataset closing).
    void Release();
    TField* OldFloatField() const { return FOldFloatField; }
    static bool IsFloatField(const TField* Field);

private:
    void SetText(TField* Sender, const QString& Text);

    TQZRXDBGrid& FGrid;
    TField* FOldFloatField = nullptr;
    TFieldSetTextEvent FOldFloatSetText;
    QString FOldFloatFieldValidChars;
    TFieldSetTextEvent FHook;
};

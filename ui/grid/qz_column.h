#pragma once

#include "ui/grid/color_names.h"

#include <QFont>
#include <QString>
#include <QStringList>

class TField;
class TQZRXDBGrid;

// How a grid column shows its field; kept by field name across the dataset's closing and opening.
struct TQzColumnLook {
    QString TitleCaption;
    QFont TitleFont;
    TColor TitleFontColor = clWindowText;
    TColor TitleColor = clBtnFace;
    QFont Font;
    TColor FontColor = clWindowText;
    TColor Color = clWindow;
    bool ReadOnly = false;
    int ButtonStyle = 0; // 0 automatic, 1 ellipsis, 2 none
    int DropDownRows = 7;
    QStringList PickList;
};

// One column of the grid: a field of the dataset and its look. Its place, width and visibility are
// the view's header sections, so that the view alone decides what it paints; Index is the place
// among all columns, hidden ones included.
class TQzColumn {
public:
    TQzColumn(TQZRXDBGrid& Grid, int Logical, TQzColumnLook Look);

    QString FieldName() const;
    TField* Field() const;
    int Logical() const { return FLogical; }
    int Index() const;
    void SetIndex(int Value);
    int Width() const;
    void SetWidth(int Value);
    bool Visible() const;
    void SetVisible(bool Value);

    TQzColumnLook Look;

private:
    TQZRXDBGrid& FGrid;
    int FLogical;
    int FHiddenWidth = 0; // a hidden header section has no size of its own
    // The name the column was made for: a closing dataset frees its fields before the view hears of
    // it, and the column's look is still remembered by that name.
    QString FFieldName;
};

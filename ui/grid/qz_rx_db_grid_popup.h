#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <QObject>
#include <QString>

class QMenu;
class TQZRXDBGrid;
class TQzGenelCmp;

using TGridPopupOnExceleAktar = TEvent<void(TObject* Sender, TQZRXDBGrid* Grid, QString& ExcelSifreStr)>;

// The component a window drops in to give its grids the shared options menu. The first one created
// makes the process's options form and owns it; destroying any of them frees that form.
class TQzRxDBGridPopup : public QObject, public TComponent {
public:
    explicit TQzRxDBGridPopup(QObject* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQzRxDBGridPopup() override;

    // The pop-up component of the process, or null.
    static TQzRxDBGridPopup* Shared();
    // The options form's menu, or null without an options form.
    QMenu* GetPopupMenu() const;
    // Stores the general component; the developer's field-list item shows only when the file
    // "..\programci_dil_dosyasi.txt" relative to the program folder exists.
    void SetComponent(TQzGenelCmp* AQzGenel);

    // Sender: this component; the menu about to show.
    TEvent<void(TObject* Sender, QMenu* Menu)> OnShowPopup;
    // Lets the window set or change the password of a spreadsheet export.
    TGridPopupOnExceleAktar OnExceleAktar;
    TQzGenelCmp* QzGenel = nullptr;
    QString ExcelSifreStr;
};

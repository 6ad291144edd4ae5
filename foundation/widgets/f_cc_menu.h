#pragma once

#include "platform/component.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QAction;
class QMenu;
class QObject;
class TMemIniFile;
class TsBitBtnQZ;

// A button that shows a colour and lets the user choose another.
class TColorSelect : public QPushButton, public TComponent {
public:
    TColorSelect(QWidget* AParent, TComponent* AOwner);
    QColor ColorValue() const { return FColor; }
    void SetColorValue(const QColor& Value);

private:
    QColor FColor;
};

// The window that holds the shared edit menu (undo, cut, copy, paste, delete, select all, look setting)
// and the look panel in which the user picks an edit's background colour and font.
class TF_CCMenuF : public QWidget, public TComponent {
public:
    TF_CCMenuF();

    QMenu* CustomPopupMenu;
    QObject* ActionKS;
    QAction *EditUndo1, *EditCut1, *EditCopy1, *EditPaste1, *EditDelete1, *EditSelectAll1;
    QAction* ActionGorunumAyari;
    QWidget* PanelFontStyle;
    TColorSelect* ColorSelectArkaPlan;
    TsBitBtnQZ* sBitBtnQZ5; // "Yazı Görünümü"
    TColorSelect* ColorSelectYazi;
    TsBitBtnQZ* sBitBtnQZ1; // "Varsayılan Görünümü Yükle"
    TsBitBtnQZ* QzWinButton12;
    TsBitBtnQZ* QzWinButton13;

    // Before the menu opens on an edit: the edit, the style file and the edit's section.
    void CustomPopupMenuPopup(QWidget* Edit, TMemIniFile* StyleFile, const QString& Section);
    QWidget* Edit() const { return FEdit; }
    const QString& Section() const { return FSection; }
    // The font the look panel edits.
    QFont EditFont;

    void ActionGorunumAyariExecute();
    void VarsayilanGorunum();
    void YaziGorunumu();

private:
    void UpdateActions();

    QPointer<QWidget> FEdit;
    TMemIniFile* FStyleFile = nullptr;
    QString FSection;
};

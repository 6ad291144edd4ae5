#pragma once

#include "platform/component.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TsSkinManagerQZ;

// The skin settings dialog: changes apply to the skin manager at once; "Tamam" (or Enter) saves them
// to the settings file, "Kapat" (or Escape) closes without saving and puts the stored settings back.
class TQzSkinSettingF : public QDialog, public TComponent {
public:
    explicit TQzSkinSettingF(TsSkinManagerQZ* AManager, QWidget* AParent = nullptr);

    TsSkinManagerQZ* SkinManager;
    QLabel* TitleLabel;
    QComboBox* ComboTEMA;
    QSlider* sTrackBar1; // hue
    QLabel* sLabel1;
    QSlider* sTrackBar2; // saturation
    QLabel* sLabel2;
    QLineEdit* DirEditTEMA;
    QPushButton* DirButton;
    QCheckBox* CheckTema;
    QCheckBox* CheckAnimation;
    QCheckBox* CheckBoxExtendedBorder;
    QPushButton* sBitBtn1; // Tamam
    QPushButton* sBitBtn2; // Kapat

    // Shows the manager's settings in the controls.
    void FormShow();
    void FillSkinList();
    // A new skin folder was chosen.
    void ChooseFolder(const QString& Folder);
    // Saves and closes; with no skin chosen it says so and stays open.
    void Save();
    // Puts the stored settings back and closes.
    void CloseWithoutSaving();
    void reject() override;

private:
    void HueReleased();
    void SaturationReleased();
};

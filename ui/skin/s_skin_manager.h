#pragma once

#include "platform/component.h"

#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

// The skin layer under the library's skin manager. Skinning here means the Fusion style with a
// palette: each skin is a base palette, shifted by the hue offset and scaled by the saturation. Skin
// files of the original format are not read: a skin folder only contributes skin names (its ".asz"
// and ".zip" files and its sub-folders), which use the standard palette. Window animations and
// extended borders are remembered but have no effect.
class TsSkinManager : public QObject, public TComponent {
public:
    explicit TsSkinManager(QObject* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TsSkinManager() override;

    // The manager whose skin is on, or null.
    static TsSkinManager* ActiveManager();

    QString SkinDirectory() const { return FSkinDirectory; }
    void SetSkinDirectory(const QString& Value) { FSkinDirectory = Value; }
    QString SkinName() const { return FSkinName; }
    void SetSkinName(const QString& Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    int HueOffset() const { return FHueOffset; }
    void SetHueOffset(int Value);
    int Saturation() const { return FSaturation; }
    void SetSaturation(int Value);
    bool ExtendedBorders = false;
    // Form show, form hide, dialog show, dialog hide.
    struct TAnimations {
        bool FormShow = false, FormHide = false, DialogShow = false, DialogHide = false;
    } AnimEffects;
    // The skin engine is switching skins (the settings dialog leaves the track bars alone meanwhile).
    bool SkinChanging() const { return FChanging; }

    // Internal skins first, then those of the skin folder.
    QStringList GetSkinNames() const;
    static QStringList InternalSkinNames();
    // The palette a skin gives with the current hue and saturation.
    QPalette SkinPalette() const;

private:
    void Apply();

    QString FSkinDirectory;
    QString FSkinName;
    bool FActive = false;
    int FHueOffset = 0;
    int FSaturation = 0;
    bool FChanging = false;
};

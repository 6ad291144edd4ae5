#pragma once

#include "foundation/widgets/ui_services.h"
#include "ui/skin/s_skin_manager.h"

// The library's skin manager: the skin settings are kept per computer in "Skin_<computer>.ini" under
// IniDizini (section "SKIN") and edited in the skin settings dialog. Genel (the general component)
// gives the computer name and translates the dialog.
class TsSkinManagerQZ : public TsSkinManager, public ISkinManager {
public:
    explicit TsSkinManagerQZ(QObject* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TsSkinManagerQZ() override;

    static constexpr const char* DefaultSkinDir = "C:\\Korventa\\SKINS";
    static constexpr const char* DefaultSkinName = "Topaz (internal)";

    // Skinning when there is no settings file.
    bool DefaultActive = false;
    QString IniDizini() const { return FIniDizini; }
    // Stores the folder and loads the settings.
    void SetIniDizini(const QString& Value);

    // What the settings file holds.
    struct TSettings {
        bool Active = false;
        QString Name;
        int Hue = 0;
        int Saturation = 0;
        QString SkinDir;
        bool WindowAnimation = false;
        bool ExtendedBorders = false;
    };

    QString GetFileName() const;
    // Loads the settings file into the manager; without a file only the defaults apply.
    void AyarYukle();
    // Writes the settings file, keys in the order ACTIVE, NAME, HUE, SATURATION, SKINDIR,
    // WINDOWANIMATION, EXTENDEDBORDERS.
    void AyarKaydet(const TSettings& Settings);
    // Shows the skin settings dialog modally.
    void Customize() override;
    bool SkinActive() const override { return Active(); }
    bool FormHideAnimation() const override { return AnimEffects.FormHide; }
    void SetFormHideAnimation(bool Value) override { AnimEffects.FormHide = Value; }
    QString MachineName() const;

private:
    QString FIniDizini;
};

/*
 * Binds the skin manager to a per-computer INI file and to the settings dialog. SetIniDizini
 * stores the folder and loads the file through AyarYukle, whose setters each re-apply the skin.
 * AyarKaydet writes a full TSettings record back, and Customize runs the dialog modally. The
 * constructor registers the first instance with TUiServices, and the destructor unregisters it
 * only while it is still the registered one.
 */
#include "ui/skin/s_skin_manager_qz.h"

#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "ui/skin/qz_skin_setting.h"

#include <QSysInfo>

namespace {
const QString Section = QStringLiteral("SKIN");
}

TsSkinManagerQZ::TsSkinManagerQZ(QObject* AParent, TComponent* AOwner) : TsSkinManager(AParent, AOwner) {
    if (!TUiServices::SkinManager())
        TUiServices::SetSkinManager(this);
}

TsSkinManagerQZ::~TsSkinManagerQZ() {
    if (TUiServices::SkinManager() == this)
        TUiServices::SetSkinManager(nullptr);
}

void TsSkinManagerQZ::SetIniDizini(const QString& Value) {
    FIniDizini = Value;
    AyarYukle();
}

// Uses Genel's machine name when Genel is set, else the host name, so one folder holds a separate
// file per computer.
QString TsSkinManagerQZ::MachineName() const {
    return Genel ? Genel->GetMachine() : QSysInfo::machineHostName();
}

// IncludeTrailingPathDelimiter puts the delimiter between folder and name: folder "D:\ini" with
// machine "PC1" gives "D:\ini\Skin_PC1.ini".
QString TsSkinManagerQZ::GetFileName() const {
    return QStringLiteral("%1Skin_%2.ini").arg(IncludeTrailingPathDelimiter(FIniDizini), MachineName());
}

void TsSkinManagerQZ::AyarYukle() {
    // Without a file every key takes its default, skinning that of DefaultActive; so closing the
    // dialog without saving also undoes its live changes before anything was ever saved.
    const QString file = ResolveLocalPath(GetFileName());
    const bool exists = FileExists(file);
    const TMemIniFile ini(exists ? file : QString(), TIniEncoding::Ansi);
    // The order matters. Directory and name are set before Active, so turning the skin on paints
    // the loaded skin; hue and saturation follow, and each re-applies it.
    SetSkinDirectory(ini.ReadString(Section, QStringLiteral("SKINDIR"), QString::fromLatin1(DefaultSkinDir)));
    SetSkinName(ini.ReadString(Section, QStringLiteral("NAME"), QString::fromLatin1(DefaultSkinName)));
    // When the file exists, a missing ACTIVE key reads as false, whatever DefaultActive says.
    SetActive(exists ? ini.ReadBool(Section, QStringLiteral("ACTIVE"), false) : DefaultActive);
    SetHueOffset(ini.ReadInteger(Section, QStringLiteral("HUE"), 0));
    SetSaturation(ini.ReadInteger(Section, QStringLiteral("SATURATION"), 0));
    ExtendedBorders = ini.ReadBool(Section, QStringLiteral("EXTENDEDBORDERS"), false);
    const bool animation = ini.ReadBool(Section, QStringLiteral("WINDOWANIMATION"), false);
    // One WINDOWANIMATION flag drives all four effects.
    AnimEffects = {animation, animation, animation, animation};
}

void TsSkinManagerQZ::AyarKaydet(const TSettings& Settings) {
    const QString file = ResolveLocalPath(GetFileName());
    // Missing folders are created first, so the first save of a new folder can succeed. The keys
    // reach the disk only with UpdateFile.
    ForceDirectories(ExtractFilePath(file));
    TMemIniFile ini(file, TIniEncoding::Ansi);
    ini.WriteBool(Section, QStringLiteral("ACTIVE"), Settings.Active);
    ini.WriteString(Section, QStringLiteral("NAME"), Settings.Name);
    ini.WriteInteger(Section, QStringLiteral("HUE"), Settings.Hue);
    ini.WriteInteger(Section, QStringLiteral("SATURATION"), Settings.Saturation);
    ini.WriteString(Section, QStringLiteral("SKINDIR"), Settings.SkinDir);
    ini.WriteBool(Section, QStringLiteral("WINDOWANIMATION"), Settings.WindowAnimation);
    ini.WriteBool(Section, QStringLiteral("EXTENDEDBORDERS"), Settings.ExtendedBorders);
    ini.UpdateFile();
}

void TsSkinManagerQZ::Customize() {
    // The dialog lives on the stack for its modal run. When Genel is set, it translates the
    // controls before the dialog is shown.
    TQzSkinSettingF dialog(this);
    if (Genel)
        Genel->ControlDilYukle(&dialog);
    MessagePresenter().Execute(dialog);
}

/*
 * Skinning here is the Fusion style plus a computed palette, set on the whole QApplication. Each
 * setter stores its value and calls Apply. For the manager registered in gActive, Apply saves the
 * application's look the first time, switches to Fusion and sets SkinPalette. Once no manager is
 * active, it restores the saved style and palette and forgets them. SkinPalette starts from
 * BasePalette, which picks colours by the skin name's prefix, then passes every colour of every
 * group and role through Shift.
 */
#include "ui/skin/s_skin_manager.h"

#include "platform/paths.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <memory>
#include <optional>

namespace {
// The one active manager, shared by all instances. The last one to call SetActive(true) takes it,
// and only that manager paints its palette.
TsSkinManager* gActive = nullptr;

// What the application looked like before the first skin went on.
struct TOriginalLook {
    QString Style;
    QPalette Palette;
};
// The optional is empty except between the first skin applied and the restore, so an empty value
// means there is nothing to put back.
std::optional<TOriginalLook>& OriginalLook() {
    static std::optional<TOriginalLook> look;
    return look;
}

// Turns the hue by the offset and scales saturation by a percentage. Hue 350 with offset 20 wraps
// to 10. s 200 with saturation -50 gives 200*50/100 = 100; with +100 it gives 400, clamped to 255.
QColor Shift(const QColor& c, int hue, int saturation) {
    int h, s, l, a;
    c.getHsl(&h, &s, &l, &a);
    if (h >= 0)
        h = (h + hue) % 360;
    else
        h = 0; // achromatic: no hue to turn
    s = std::clamp(s * (100 + saturation) / 100, 0, 255);
    return QColor::fromHsl(h, s, l, a);
}

// Built once from a temporary Fusion style, which the unique_ptr deletes after its palette is
// taken. Callers get their own copy.
QPalette FusionPalette() {
    static const QPalette palette = [] {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion->standardPalette();
    }();
    return palette;
}

// Only the name's prefix counts, case-insensitively, so "Gece (internal)" and a folder skin named
// "gece2" both get the dark colours. Every other name, Klasik and most folder skins included,
// keeps Fusion's standard palette.
QPalette BasePalette(const QString& skin) {
    QPalette p = FusionPalette();
    if (skin.startsWith(QStringLiteral("Gece"), Qt::CaseInsensitive)) {
        p.setColor(QPalette::Window, QColor(53, 53, 53));
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Base, QColor(35, 35, 35));
        p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
        p.setColor(QPalette::Text, Qt::white);
        p.setColor(QPalette::Button, QColor(53, 53, 53));
        p.setColor(QPalette::ButtonText, Qt::white);
        p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    } else if (skin.startsWith(QStringLiteral("Topaz"), Qt::CaseInsensitive)) {
        p.setColor(QPalette::Window, QColor(232, 238, 247));
        p.setColor(QPalette::Button, QColor(220, 230, 244));
        p.setColor(QPalette::Highlight, QColor(56, 117, 215));
    }
    return p;
}
} // namespace

TsSkinManager::TsSkinManager(QObject* AParent, TComponent* AOwner) : QObject(AParent), TComponent(AOwner) {}

// A destroyed active manager turns skinning off, so the application gets its saved look back and
// gActive does not keep pointing at it.
TsSkinManager::~TsSkinManager() {
    if (gActive == this)
        SetActive(false);
}

TsSkinManager* TsSkinManager::ActiveManager() {
    return gActive;
}

QStringList TsSkinManager::InternalSkinNames() {
    return {QStringLiteral("Gece (internal)"), QStringLiteral("Klasik (internal)"),
            QStringLiteral("Topaz (internal)")};
}

// Folder entries come after the internal names, sorted by name. Sub-folders count by their full
// name, and .asz/.zip files by the name without the last extension ("Blue.v2.zip" gives
// "Blue.v2"). Other files are ignored, and names equal to internal ones are not removed.
QStringList TsSkinManager::GetSkinNames() const {
    QStringList names = InternalSkinNames();
    const QString folder = ResolveLocalPath(FSkinDirectory);
    if (!FSkinDirectory.isEmpty() && DirectoryExists(folder)) {
        QDir dir(folder);
        QStringList found;
        for (const QFileInfo& f :
             dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString ext = f.suffix().toLower();
            if (f.isDir())
                found << f.fileName();
            else if (ext == QStringLiteral("asz") || ext == QStringLiteral("zip"))
                found << f.completeBaseName();
        }
        names << found;
    }
    return names;
}

void TsSkinManager::SetSkinName(const QString& Value) {
    FSkinName = Value;
    Apply();
}

// Setting false on a manager that is not the active one leaves gActive alone. Apply then restores
// the look only if no manager is active.
void TsSkinManager::SetActive(bool Value) {
    FActive = Value;
    if (Value)
        gActive = this;
    else if (gActive == this)
        gActive = nullptr;
    Apply();
}

// 360 turns the hue fully round, which the modulo in Shift makes the same as 0.
void TsSkinManager::SetHueOffset(int Value) {
    FHueOffset = std::clamp(Value, 0, 360);
    Apply();
}

// -100 removes all saturation and gives greys; 100 doubles it.
void TsSkinManager::SetSaturation(int Value) {
    FSaturation = std::clamp(Value, -100, 100);
    Apply();
}

// Disabled and inactive colours are shifted too, so every colour group follows the same hue and
// saturation.
QPalette TsSkinManager::SkinPalette() const {
    QPalette p = BasePalette(FSkinName);
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = static_cast<QPalette::ColorGroup>(g);
            const auto role = static_cast<QPalette::ColorRole>(r);
            p.setColor(group, role, Shift(p.color(group, role), FHueOffset, FSaturation));
        }
    return p;
}

// Does nothing when the application is not a QApplication, since qobject_cast then gives null.
void TsSkinManager::Apply() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    FChanging = true;
    if (FActive && gActive == this) {
        // The look is captured only before the first skin, so switching between skins never saves
        // a skinned look as the one to restore.
        if (!OriginalLook())
            OriginalLook() = TOriginalLook{QApplication::style()->name(), QApplication::palette()};
        // The style is replaced only when it is not Fusion already, which avoids restyling every
        // widget on each hue or saturation change.
        if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(SkinPalette());
    } else if (!gActive && OriginalLook()) {
        QApplication::setStyle(OriginalLook()->Style);
        QApplication::setPalette(OriginalLook()->Palette);
        OriginalLook().reset();
    }
    FChanging = false;
}

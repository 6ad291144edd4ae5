/*
 * Keeps one shared menu window and one parsed InputStyle.ini in function-static state and hooks
 * edits to them. AddComponentContextMenu creates the menu on first use and reloads the style file
 * when the general component's settings folder has changed. It then turns each owned edit still on
 * the default context menu over to a custom one that calls Popup, and applies the edit's stored
 * style. Popup fills the menu window for that edit and its section, then shows the menu at the
 * click. Finalize drops both; a later AddComponentContextMenu builds them again.
 */
#include "foundation/widgets/custom_context_menu.h"

#include "foundation/widgets/f_cc_menu.h"
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/form_class.h"
#include "foundation/widgets/input_style.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/ini_file.h"
#include "platform/safe_call.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <memory>

namespace {

// Folder records which settings folder StyleFile was read from, so a change of folder can be
// detected.
struct TState {
    std::unique_ptr<TF_CCMenuF> Menu;
    std::unique_ptr<TMemIniFile> StyleFile;
    QString Folder;
    bool Enabled = true;
};

TState& State() {
    static TState state;
    return state;
}

const QString StyleState = QStringLiteral("STYLE_STATE");

} // namespace

bool TCustomContextMenu::Initalize() {
    if (!GlobalQzGenel)
        return false;
    TState& state = State();
    if (state.Menu) {
        LoadStyleFile();
        return false;
    }
    state.Menu = std::make_unique<TF_CCMenuF>();
    LoadStyleFile();
    return true;
}

void TCustomContextMenu::Finalize() {
    TState& state = State();
    state.Menu.reset();
    state.StyleFile.reset();
}

void TCustomContextMenu::LoadStyleFile() {
    TState& state = State();
    // The flag is reset first, so a file with no STYLE_STATE, or with ENABLED other than 0, turns
    // styles on even after an earlier folder turned them off; a missing ENABLED reads as 1.
    state.Enabled = true;
    state.Folder = GlobalQzGenel->IniDizini();
    state.StyleFile = std::make_unique<TMemIniFile>(state.Folder + QStringLiteral("InputStyle.ini"));
    if (state.StyleFile->SectionExists(StyleState) &&
        state.StyleFile->ReadInteger(StyleState, QStringLiteral("ENABLED"), 1) == 0)
        state.Enabled = false;
}

TF_CCMenuF* TCustomContextMenu::MenuForm() {
    return State().Menu.get();
}

TMemIniFile* TCustomContextMenu::StyleFile() {
    return State().StyleFile.get();
}

bool TCustomContextMenu::StylesEnabled() {
    return State().Enabled;
}

bool TCustomContextMenu::IsEdit(const QWidget* Widget) {
    return qobject_cast<const QLineEdit*>(Widget) || qobject_cast<const QPlainTextEdit*>(Widget) ||
           qobject_cast<const QTextEdit*>(Widget);
}

QString TCustomContextMenu::SectionName(const QWidget* Edit) {
    const auto* component = dynamic_cast<const TComponent*>(Edit);
    const TObject* owner = component ? component->Owner() : nullptr;
    const QWidget* window = FormOf(Edit);
    const QString ownerClass =
        owner ? TypeClassName(typeid(*owner)) : (window != Edit ? TypeClassName(typeid(*window)) : QString());
    const QString name = component ? component->Name() : Edit->objectName();
    return QStringLiteral("%1_%2").arg(ownerClass, name);
}

void TCustomContextMenu::AddComponentContextMenu(TComponent* AComponent) {
    if (!GlobalQzGenel || !AComponent)
        return;
    TState& state = State();
    if (!state.Menu)
        Initalize();
    if (GlobalQzGenel->IniDizini() != state.Folder)
        LoadStyleFile();
    if (!state.Enabled)
        return;
    for (TComponent* component : AComponent->ComponentList()) {
        auto* edit = dynamic_cast<QWidget*>(component);
        // Only edits still on DefaultContextMenu are hooked, and hooking changes the policy, so
        // calling again for the same component connects no signal twice.
        if (!IsEdit(edit) || edit->contextMenuPolicy() != Qt::DefaultContextMenu)
            continue;
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(edit, &QWidget::customContextMenuRequested, edit,
                         [edit](const QPoint& At) { SafeCall([&] { Popup(edit, At); }); });
        LoadCompStyle(edit);
    }
}

void TCustomContextMenu::Popup(QWidget* Edit, const QPoint& At) {
    TState& state = State();
    if (!state.Menu || !Edit)
        return;
    state.Menu->CustomPopupMenuPopup(Edit, state.StyleFile.get(), SectionName(Edit));
    state.Menu->CustomPopupMenu->popup(Edit->mapToGlobal(At));
}

void TCustomContextMenu::LoadCompStyle(QWidget* Edit) {
    TState& state = State();
    if (!Edit || !state.Enabled || !state.StyleFile)
        return;
    ApplyInputStyle(*state.StyleFile, SectionName(Edit), Edit);
}

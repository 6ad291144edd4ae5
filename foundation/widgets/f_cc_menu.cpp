/*
 * Builds the shared edit-menu window: actions for undo, cut, copy, paste, delete and select-all
 * that act on whichever QLineEdit, QPlainTextEdit or QTextEdit the menu was last opened for, plus
 * a hidden panel for that edit's colours and font. CustomPopupMenuPopup must run before each
 * showing; it records the edit, style file and section, copies the edit's font and colours into
 * the panel and enables only the actions that fit. The look action shows the panel through the
 * general component and, on OK with a real change, writes the section and applies it back to the
 * edit. The default-look button erases the section instead.
 */
#include "foundation/widgets/f_cc_menu.h"

#include "foundation/widgets/file_search.h"
#include "foundation/widgets/input_style.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_bit_btn.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/ini_file.h"
#include "platform/safe_call.h"

#include <QAction>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Compared against PanelFormGoster's result; the OK button ends the panel's dialog with this
// value, which equals QDialog::Accepted.
constexpr int ModalOk = 1;

// The standard edit commands on whichever kind of edit the menu was opened.
template <class F> void OnEdit(QWidget* Edit, F&& Run) {
    if (auto* line = qobject_cast<QLineEdit*>(Edit))
        Run(*line);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(Edit))
        Run(*plain);
    else if (auto* text = qobject_cast<QTextEdit*>(Edit))
        Run(*text);
}

// QLineEdit::del removes the selection, or the character after the cursor when nothing is
// selected; the delete action is enabled only while there is a selection.
void DeleteSelection(QLineEdit& Edit) {
    Edit.del();
}
template <class E> void DeleteSelection(E& Edit) {
    Edit.textCursor().removeSelectedText();
}

// Starts as true, so a null or unknown edit counts as read-only and UpdateActions disables paste,
// undo, cut and delete.
bool ReadOnly(QWidget* Edit) {
    bool readOnly = true;
    OnEdit(Edit, [&](auto& e) { readOnly = e.isReadOnly(); });
    return readOnly;
}

bool HasSelection(QLineEdit& Edit) {
    return Edit.hasSelectedText();
}
template <class E> bool HasSelection(E& Edit) {
    return Edit.textCursor().hasSelection();
}

TsBitBtnQZ* Button(TComponent* Owner, QWidget* Parent, const QString& Name, const QString& Caption) {
    auto* button = new TsBitBtnQZ(Parent, Owner);
    button->SetName(Name);
    button->setObjectName(Name);
    button->setText(Caption);
    return button;
}

} // namespace

TColorSelect::TColorSelect(QWidget* AParent, TComponent* AOwner) : QPushButton(AParent), TComponent(AOwner) {
    // The dialog opens on the current colour, and only an accepted choice replaces it.
    connect(this, &QPushButton::clicked, this, [this] {
        SafeCall([this] {
            QColorDialog dialog(FColor, window());
            if (MessagePresenter().Execute(dialog) == QDialog::Accepted)
                SetColorValue(dialog.currentColor());
        });
    });
}

void TColorSelect::SetColorValue(const QColor& Value) {
    FColor = Value;
    // The colour shows as a 16-pixel strip on the left edge of the button; e.g. red gives
    // "border-left: 16px solid #ff0000".
    setStyleSheet(QStringLiteral("QPushButton { border-left: 16px solid %1; }").arg(Value.name()));
}

TF_CCMenuF::TF_CCMenuF() : QWidget(nullptr), TComponent(nullptr) {
    SetName(QStringLiteral("F_CCMenuF"));
    setObjectName(QStringLiteral("F_CCMenuF"));
    // ActionKS is the parent of every action, so the actions live exactly as long as this window.
    ActionKS = new QObject(this);
    ActionKS->setObjectName(QStringLiteral("ActionKS"));
    const auto action = [this](const char* Name, const QString& Caption) {
        auto* a = new QAction(Caption, ActionKS);
        a->setObjectName(QLatin1String(Name));
        return a;
    };
    EditCut1 = action("EditCut1", QStringLiteral("Kes"));
    EditCopy1 = action("EditCopy1", QStringLiteral("Kopyala"));
    EditPaste1 = action("EditPaste1", QStringLiteral("Yapıştır"));
    EditSelectAll1 = action("EditSelectAll1", QStringLiteral("Tümünü Seç"));
    EditUndo1 = action("EditUndo1", QStringLiteral("Geri Al"));
    EditDelete1 = action("EditDelete1", QStringLiteral("Sil"));
    ActionGorunumAyari = action("ActionGorunumAyari", QStringLiteral("Görünüm Ayarı"));

    CustomPopupMenu = new QMenu(this);
    CustomPopupMenu->setObjectName(QStringLiteral("CustomPopupMenu"));
    CustomPopupMenu->addAction(EditUndo1);
    CustomPopupMenu->addSeparator();
    CustomPopupMenu->addActions({EditCut1, EditCopy1, EditPaste1, EditDelete1});
    CustomPopupMenu->addSeparator();
    CustomPopupMenu->addAction(EditSelectAll1);
    CustomPopupMenu->addSeparator();
    CustomPopupMenu->addAction(ActionGorunumAyari);

    // Each command acts on FEdit at the moment it is triggered, that is, on the edit last passed
    // to CustomPopupMenuPopup.
    connect(EditUndo1, &QAction::triggered, this, [this] { OnEdit(FEdit, [](auto& e) { e.undo(); }); });
    connect(EditCut1, &QAction::triggered, this, [this] { OnEdit(FEdit, [](auto& e) { e.cut(); }); });
    connect(EditCopy1, &QAction::triggered, this, [this] { OnEdit(FEdit, [](auto& e) { e.copy(); }); });
    connect(EditPaste1, &QAction::triggered, this, [this] { OnEdit(FEdit, [](auto& e) { e.paste(); }); });
    connect(EditDelete1, &QAction::triggered, this,
            [this] { OnEdit(FEdit, [](auto& e) { DeleteSelection(e); }); });
    connect(EditSelectAll1, &QAction::triggered, this,
            [this] { OnEdit(FEdit, [](auto& e) { e.selectAll(); }); });
    connect(ActionGorunumAyari, &QAction::triggered, this,
            [this] { SafeCall([this] { ActionGorunumAyariExecute(); }); });

    PanelFontStyle = new QWidget(this);
    PanelFontStyle->setObjectName(QStringLiteral("PanelFontStyle"));
    PanelFontStyle->resize(353, 217);
    PanelFontStyle->hide();
    ColorSelectArkaPlan = new TColorSelect(PanelFontStyle, this);
    ColorSelectArkaPlan->SetName(QStringLiteral("ColorSelectArkaPlan"));
    ColorSelectArkaPlan->setObjectName(QStringLiteral("ColorSelectArkaPlan"));
    ColorSelectArkaPlan->setText(QStringLiteral("Arka Plan Rengi"));
    sBitBtnQZ5 = Button(this, PanelFontStyle, QStringLiteral("sBitBtnQZ5"), QStringLiteral("Yazı Görünümü"));
    // The font dialog here has no colour of its own, so the text colour has its selector.
    ColorSelectYazi = new TColorSelect(PanelFontStyle, this);
    ColorSelectYazi->SetName(QStringLiteral("ColorSelectYazi"));
    ColorSelectYazi->setObjectName(QStringLiteral("ColorSelectYazi"));
    ColorSelectYazi->setText(QStringLiteral("Yazı Rengi"));
    sBitBtnQZ1 = Button(this, PanelFontStyle, QStringLiteral("sBitBtnQZ1"),
                        QStringLiteral("Varsayılan Görünümü Yükle"));
    QzWinButton12 = Button(this, PanelFontStyle, QStringLiteral("QzWinButton12"), QStringLiteral("Tamam"));
    QzWinButton13 = Button(this, PanelFontStyle, QStringLiteral("QzWinButton13"), QStringLiteral("İptal"));
    auto* layout = new QVBoxLayout(PanelFontStyle);
    layout->addWidget(ColorSelectArkaPlan);
    layout->addWidget(sBitBtnQZ5);
    layout->addWidget(ColorSelectYazi);
    layout->addWidget(sBitBtnQZ1);
    layout->addStretch();
    auto* buttons = new QGridLayout;
    buttons->addWidget(QzWinButton12, 0, 0);
    buttons->addWidget(QzWinButton13, 0, 1);
    layout->addLayout(buttons);

    // The panel's buttons close the dialog the panel is shown in; while the panel still sits in
    // this window, window() is that same window and nothing is closed.
    const auto endPanel = [this](int Result) {
        if (auto* dialog = qobject_cast<QDialog*>(PanelFontStyle->window()); dialog && dialog != window())
            dialog->done(Result);
    };
    QzWinButton12->OnClick = [endPanel](TObject*) { endPanel(ModalOk); };
    QzWinButton13->OnClick = [endPanel](TObject*) { endPanel(QDialog::Rejected); };
    sBitBtnQZ5->OnClick = [this](TObject*) { YaziGorunumu(); };
    sBitBtnQZ1->OnClick = [this](TObject*) { VarsayilanGorunum(); };
}

void TF_CCMenuF::CustomPopupMenuPopup(QWidget* Edit, TMemIniFile* StyleFile, const QString& Section) {
    if (GlobalQzGenel && GlobalQzGenel->FileSearch) {
        GlobalQzGenel->FileSearch->ReLoadOrginal(this);
        GlobalQzGenel->FileSearch->DilDosyasiYukle(this, true);
    }
    FEdit = Edit;
    FStyleFile = StyleFile;
    FSection = Section;
    if (Edit) {
        // These are copies: the panel changes EditFont and the selectors, and
        // ActionGorunumAyariExecute later compares them with the edit.
        EditFont = Edit->font();
        ColorSelectArkaPlan->SetColorValue(Edit->palette().color(QPalette::Base));
        ColorSelectYazi->SetColorValue(Edit->palette().color(QPalette::Text));
    }
    UpdateActions();
}

void TF_CCMenuF::UpdateActions() {
    // E.g. a read-only QLineEdit with selected text leaves only copy enabled; an editable one with
    // no selection enables paste and undo.
    const bool readOnly = ReadOnly(FEdit);
    bool selection = false;
    OnEdit(FEdit, [&](auto& e) { selection = HasSelection(e); });
    EditCut1->setEnabled(!readOnly && selection);
    EditDelete1->setEnabled(!readOnly && selection);
    EditCopy1->setEnabled(selection);
    EditPaste1->setEnabled(!readOnly);
    EditUndo1->setEnabled(!readOnly);
}

void TF_CCMenuF::ActionGorunumAyariExecute() {
    // The edit is taken before the panel opens and styled afterwards; FEdit is checked again once
    // the panel closes.
    QWidget* edit = FEdit;
    if (!edit || !GlobalQzGenel || !FStyleFile)
        return;
    const int result = GlobalQzGenel->PanelFormGoster(
        PanelFontStyle, GlobalQzGenel->_(QStringLiteral("Görünüm Ayarı")), true, false, true);
    // Any result other than ModalOk, such as the one Cancel or the default-look button gives,
    // saves nothing.
    if (result != ModalOk || !FEdit)
        return;
    const QColor background = ColorSelectArkaPlan->ColorValue();
    const QColor fontColour = ColorSelectYazi->ColorValue();
    const QPalette palette = edit->palette();
    const QFont& now = edit->font();
    // Colours are compared with rgb(), which ignores alpha, and the font by point size, family and
    // FontStyleBits; e.g. picking the same colour again leaves changed false and nothing is
    // written.
    const bool changed = background.rgb() != palette.color(QPalette::Base).rgb() ||
                         fontColour.rgb() != palette.color(QPalette::Text).rgb() ||
                         EditFont.pointSize() != now.pointSize() || EditFont.family() != now.family() ||
                         FontStyleBits(EditFont) != FontStyleBits(now);
    if (!changed)
        return;
    // The section is written first and then applied from the file, so the edit takes on what was
    // just stored.
    WriteInputStyle(*FStyleFile, FSection, background, fontColour, EditFont);
    ApplyInputStyle(*FStyleFile, FSection, edit);
}

void TF_CCMenuF::VarsayilanGorunum() {
    if (FStyleFile) {
        // UpdateFile puts the erased section on disk; the edit itself is not restyled here.
        FStyleFile->EraseSection(FSection);
        FStyleFile->UpdateFile();
    }
    if (GlobalQzGenel)
        GlobalQzGenel->MesajBilgi(
            GlobalQzGenel->_(QStringLiteral("Ayarların aktif olabilmesi için formu yeniden açınız.")), 1);
    // Ending the dialog as rejected keeps ActionGorunumAyariExecute from writing the section back
    // again.
    if (auto* dialog = qobject_cast<QDialog*>(PanelFontStyle->window()); dialog && dialog != window())
        dialog->done(QDialog::Rejected);
}

void TF_CCMenuF::YaziGorunumu() {
    // Only an accepted font replaces EditFont, and the edit sees it only after OK in the panel.
    QFontDialog dialog(EditFont, PanelFontStyle->window());
    if (MessagePresenter().Execute(dialog) == QDialog::Accepted)
        EditFont = dialog.currentFont();
}

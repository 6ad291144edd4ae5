/*
 * Implements the header-form tab bar. A hook per form adds a tab under the form's component name,
 * follows the header's title and image, and removes the tab when the form is destroyed. FFormlar
 * holds the names at the same indexes as the tabs, so each add or remove changes both.
 * FYeniTabEkleniyor is set around the bar's own tab changes so that TabSelected stays quiet.
 * Selecting or closing a tab finds the form by name in the MDI area and posts a forward or close
 * request.
 */
#include "ui/tabs/qz_jv_tab_menu.h"

#include "foundation/widgets/qz_form_header.h"
#include "platform/safe_call.h"
#include "ui/shell/flag_guard.h"
#include "ui/shell/mdi_forms.h"
#include "ui/shell/ui_text.h"
#include "ui/tabs/form_tab_hook.h"

#include <QMdiArea>

namespace QzJvTabMenu {
// Ties one form with a header to its tab, by the form's component name.
class TFormEventControl : public TFormTabHook {
public:
    TFormEventControl(QWidget* AForm, TQzJvTabMenu* AMenu)
        : TFormTabHook(AForm), FMenu(AMenu), FName(ComponentName(AForm)) {
        setObjectName(QStringLiteral("QzJvTabMenuFormEventControl"));
        Hook();
        // Forms without a header get no tab, and a name already listed gets no second tab or
        // destroy handler.
        if (QzFormHeader() && !AMenu->Formlar().contains(FName)) {
            // The name is copied so the lambda needs nothing from this hook.
            const QString name = FName;
            connect(AForm, &QObject::destroyed, AMenu, [AMenu, name] { AMenu->RemoveFormTab(name); });
            AMenu->AddFormTab(FName, QzFormHeader()->Title(), QzFormHeader()->ImageIndex());
        }
        // Visibility is rechecked even when no tab was added.
        AMenu->ApplyVisibility();
    }

private:
    void FormActivated() override {
        if (!FMenu)
            return;
        try {
            FMenu->SelectFormTab(FName);
        } catch (...) {
            // Activating a form never fails because of its tab.
        }
    }
    void TitleChanged() override {
        if (FMenu && QzFormHeader())
            FMenu->SetFormTabTitle(FName, QzFormHeader()->Title());
    }
    void ImageIndexChanged() override {
        if (FMenu && QzFormHeader())
            FMenu->SetFormTabImage(FName, QzFormHeader()->ImageIndex());
    }

    QPointer<TQzJvTabMenu> FMenu;
    QString FName;
};
} // namespace QzJvTabMenu

TQzJvTabMenu::TQzJvTabMenu(QWidget* AParent, TComponent* AOwner) : QTabBar(AParent), TComponent(AOwner) {
    setObjectName(QStringLiteral("QzJvTabMenu"));
    setCursor(Qt::PointingHandCursor);
    setTabsClosable(true);
    setExpanding(false);
    hide();
    connect(this, &QTabBar::currentChanged, this,
            [this](int index) { SafeCall([&] { TabSelected(index); }); });
    connect(this, &QTabBar::tabCloseRequested, this,
            [this](int index) { SafeCall([&] { TabClosing(index); }); });
}

TQzJvTabMenu::~TQzJvTabMenu() {
    if (&TUiServices::TabMenu() == this)
        TUiServices::SetTabMenu(nullptr);
}

// FYeniTabEkleniyor marks tab operations of the strip itself, so that its selection handler stays quiet.
void TQzJvTabMenu::SetActive(bool Value) {
    // Switching either way clears all tabs and names. Icons are rebuilt from ImagesSource, so
    // header image indexes refer to its order at that moment.
    if (Value == FActive)
        return;
    {
        // Each removal can change the current index, and the flag keeps TabSelected from bringing
        // forms forward during the clear.
        const TFlagGuard own(FYeniTabEkleniyor);
        while (count() > 0)
            removeTab(0);
    }
    FFormlar.clear();
    FActive = Value;
    ApplyVisibility();
    if (ImagesSource) {
        FImages.clear();
        for (const QPixmap& p : *ImagesSource)
            FImages << QIcon(p);
    }
}

void TQzJvTabMenu::SetMinVisibleTab(int Value) {
    if (Value == FMinVisibleTab)
        return;
    FMinVisibleTab = Value;
    ApplyVisibility();
}

void TQzJvTabMenu::ApplyVisibility() {
    // For example, with MinVisibleTab 2 one tab keeps the bar hidden and a second tab shows it.
    setVisible(FActive && count() >= FMinVisibleTab);
}

void TQzJvTabMenu::MenuOlustur(QWidget* Form) {
    if (FActive && Form)
        new QzJvTabMenu::TFormEventControl(Form, this);
}

QString TQzJvTabMenu::CutCaption(const QString& Title) const {
    // For example, with CaptionMaxSize 30 a 35-character title keeps 27 characters plus "...", 30
    // in all. The max with 0 makes a size below 3 give just "...".
    if (Title.size() > CaptionMaxSize)
        return Title.left(std::max(CaptionMaxSize - 3, 0)) + QStringLiteral("...");
    return Title;
}

QIcon TQzJvTabMenu::ImageOf(int ImageIndex) const {
    // An index out of range, -1 included, gives an empty icon, so the tab shows no image.
    return ImageIndex >= 0 && ImageIndex < FImages.size() ? FImages.at(ImageIndex) : QIcon();
}

void TQzJvTabMenu::AddFormTab(const QString& Name, const QString& Title, int ImageIndex) {
    const TFlagGuard own(FYeniTabEkleniyor);
    // addTab appends, so index equals FFormlar.size() and the insert acts as an append that keeps
    // both lists aligned. Selecting under the flag does not forward the form, which is the one
    // being opened.
    const int index = addTab(ImageOf(ImageIndex), CutCaption(Title));
    FFormlar.insert(index, Name);
    setCurrentIndex(index);
}

void TQzJvTabMenu::SelectFormTab(const QString& Name) {
    const int index = FFormlar.indexOf(Name);
    if (index < 0)
        return;
    const TFlagGuard own(FYeniTabEkleniyor);
    setCurrentIndex(index);
}

void TQzJvTabMenu::RemoveFormTab(const QString& Name) {
    const int index = FFormlar.indexOf(Name);
    if (index >= 0) {
        const TFlagGuard own(FYeniTabEkleniyor);
        removeTab(index);
        // The tab and the name go at the same index, which keeps the lists parallel.
        FFormlar.removeAt(index);
    }
    ApplyVisibility();
}

void TQzJvTabMenu::SetFormTabTitle(const QString& Name, const QString& Title) {
    if (const int index = FFormlar.indexOf(Name); index >= 0)
        setTabText(index, CutCaption(Title));
}

void TQzJvTabMenu::SetFormTabImage(const QString& Name, int ImageIndex) {
    if (const int index = FFormlar.indexOf(Name); index >= 0)
        setTabIcon(index, ImageOf(ImageIndex));
}

QMdiArea* TQzJvTabMenu::Area() const {
    // Without MdiArea, the window is searched on each call for its first QMdiArea child.
    return MdiArea ? MdiArea.data() : window()->findChild<QMdiArea*>();
}

QWidget* TQzJvTabMenu::TabForm(int Index) const {
    if (Index < 0 || Index >= FFormlar.size())
        return nullptr;
    return FindMdiForm(Area(), FFormlar.at(Index));
}

void TQzJvTabMenu::TabSelected(int Index) {
    // When the bar is inactive, or the change is the bar's own, no form is brought forward and
    // OnTabSelected does not run.
    if (!FActive || FYeniTabEkleniyor)
        return;
    if (QWidget* form = TabForm(Index))
        PostFormForward(form);
    // OnTabSelected runs even when no form was found for the tab.
    OnTabSelected(this, Index);
}

void TQzJvTabMenu::TabClosing(int Index) {
    if (!FActive)
        return;
    bool allow = true;
    OnTabClosing(this, Index, allow);
    // The form of the tab whose close button was pressed; its tab goes when the form does.
    if (QWidget* form = TabForm(Index))
        PostFormClose(form);
}

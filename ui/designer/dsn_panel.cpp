/*
 * Implements the designer's tool palette and its two kinds of buttons. AddTemplate moves a control
 * into a hidden depot frame, gives it a free name and creates a TDsnButton that points at it; the
 * first call also creates the select button. All buttons share one exclusive QButtonGroup, and a
 * click on a checked button sets or clears the palette's current template. Element buttons add
 * themselves to FDsnButtons when built and remove themselves when destroyed, unless the panel's
 * destructor has already detached them.
 */
#include "ui/designer/dsn_panel.h"

#include "platform/safe_call.h"
#include "ui/shell/ui_text.h"

#include <QButtonGroup>

TDsnPanel::TDsnPanel(QWidget* AParent, TComponent* AOwner) : TCustomCmpPlt(AParent, AOwner) {
    setObjectName(QStringLiteral("DsnPanel"));
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);
}

TDsnPanel::~TDsnPanel() {
    for (TDsnButton* b : FDsnButtons)
        b->Detach(); // the buttons go with the panel's children, after this list
}

void TDsnPanel::SetDesigning(bool Value) {
    FDesigning = Value;
    if (FArrowButton) {
        FArrowButton->setEnabled(Value);
        if (Value)
            FArrowButton->setChecked(true);
    }
    for (TDsnButton* b : FDsnButtons) {
        // Entering design mode looks each button's template up again by GeneName, so a button
        // follows whatever control now carries that name; a name with no match leaves it with
        // none.
        if (Value)
            b->SetDpstControl(FindControl(b->GeneName));
        b->setEnabled(Value);
    }
    if (Value)
        FTemplate = nullptr;
}

void TDsnPanel::SetTemplate(QWidget* Template) {
    // Passing the select button itself means select mode, stored as no template.
    FTemplate = (Template == FArrowButton) ? nullptr : Template;
}

void TDsnPanel::SetArrowButton(TArrowButton* Value) {
    if (Value)
        FArrowButton = Value;
}

void TDsnPanel::EndCreating() {
    if (FArrowButton) {
        FArrowButton->setChecked(true);
        FTemplate = nullptr;
    }
}

void TDsnPanel::AddButton(TDsnButton* Button) {
    if (!FDsnButtons.contains(Button))
        FDsnButtons << Button;
    FGroup->addButton(Button);
}

void TDsnPanel::RemoveButton(TDsnButton* Button) {
    FDsnButtons.removeAll(Button);
}

QWidget* TDsnPanel::FindControl(const QString& Name) const {
    if (Name.isEmpty())
        return nullptr;
    // The owner's registry is searched first; failing that, every widget of the window is compared
    // by component name, ignoring case.
    if (TComponent* owner = Owner())
        if (auto* w = dynamic_cast<QWidget*>(owner->FindComponent(Name)))
            return w;
    for (QWidget* w : window()->findChildren<QWidget*>())
        if (ComponentName(w).compare(Name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// The first name from Base that no control of the window has: Base1, Base2, ... when numbered, else
// Base, BaseX, BaseXX, ...
QString TDsnPanel::FreeName(const QString& Base, bool Numbered) const {
    // Numbered names count from 1, so with ArrowButton1 taken the next is ArrowButton2; unnumbered
    // names grow by X, e.g. Dpst_QLabel, then Dpst_QLabelX.
    if (Numbered) {
        for (int n = 1;; ++n)
            if (!FindControl(Base + QString::number(n)))
                return Base + QString::number(n);
    }
    QString name = Base;
    while (FindControl(name))
        name += QLatin1Char('X');
    return name;
}

QWidget* TDsnPanel::DepotPanel() {
    if (QWidget* depot = FindControl(QStringLiteral("DsnDpstPanel")))
        return depot;
    auto* depot = new QFrame(parentWidget() ? parentWidget() : this);
    depot->setObjectName(QStringLiteral("DsnDpstPanel"));
    // Placed off-screen but shown, so its template controls stay out of sight.
    depot->setGeometry(-100, -100, 50, 50);
    depot->show();
    return depot;
}

TDsnButton* TDsnPanel::AddTemplate(QWidget* Control) {
    if (!Control)
        return nullptr;
    QWidget* depot = DepotPanel();
    if (!FArrowButton) {
        auto* arrow = new TArrowButton(this, Owner());
        arrow->setObjectName(FreeName(QStringLiteral("ArrowButton"), true));
        arrow->setGeometry(8, 8, BtnWidth, BtnHeight);
        arrow->setEnabled(true);
        SetArrowButton(arrow);
    }
    const QString className = QString::fromLatin1(Control->metaObject()->className());
    Control->setObjectName(FreeName(QStringLiteral("Dpst_") + className, false));
    if (auto* component = dynamic_cast<TComponent*>(Control))
        component->SetName(Control->objectName());
    Control->setParent(depot);
    Control->setGeometry(0, 0, 50, 50);

    auto* button = new TDsnButton(this, Owner());
    button->setObjectName(FreeName(QStringLiteral("DsnButton"), true));
    button->GeneName = Control->objectName();
    button->SetDpstControl(Control);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    if (BtnCaption)
        button->setText(className.mid(1).toUpper());
    button->setEnabled(true);
    PlaceButton(button);
    return button;
}

// Buttons fill rows of as many as fit; the palette is widened to hold at least one.
void TDsnPanel::PlaceButton(QToolButton* Button) {
    if (width() < BtnWidth)
        resize(BtnWidth + 24, height());
    // c is the 1-based slot of the new button, counting the select button, folded into rows of n:
    // with width 300 and BtnWidth 90, n is 3, so slot 5 goes to row 1, column 2, at x 98, y 58.
    int c = static_cast<int>(FDsnButtons.size()) + (FArrowButton ? 1 : 0);
    const int n = std::max(width() / BtnWidth, 1);
    int r = 0;
    while (c > n) {
        c -= n;
        ++r;
    }
    Button->setGeometry(BtnWidth * c - BtnWidth + 8, BtnHeight * r + 8, BtnWidth, BtnHeight);
    Button->show();
}

TDsnButton::TDsnButton(TDsnPanel* APalette, TComponent* AOwner)
    : QToolButton(APalette), TComponent(AOwner), FDsnPanel(APalette) {
    setCheckable(true);
    setEnabled(false);
    APalette->AddButton(this);
    connect(this, &QToolButton::clicked, this, [this] { SafeCall([this] { Click(); }); });
}

TDsnButton::~TDsnButton() {
    if (FDsnPanel)
        FDsnPanel->RemoveButton(this);
}

void TDsnButton::Click() {
    // Only a checked button acts; when its template control is gone, clicking the select button
    // puts the palette back in select mode.
    if (!isChecked() || !FDsnPanel)
        return;
    if (FDpstControl)
        FDsnPanel->SetTemplate(FDpstControl);
    else if (FDsnPanel->ArrowButton())
        FDsnPanel->ArrowButton()->click();
}

TArrowButton::TArrowButton(TDsnPanel* APalette, TComponent* AOwner)
    : QToolButton(APalette), TComponent(AOwner), FDsnPanel(APalette) {
    setCheckable(true);
    setEnabled(false);
    setText(QStringLiteral("\u2196"));
    setToolTip(UiText(QStringLiteral("Seçme modu")));
    // Joins the exclusive group but not FDsnButtons, so it is not re-resolved by SetDesigning and
    // PlaceButton counts it separately.
    APalette->Group()->addButton(this);
    connect(this, &QToolButton::clicked, this, [this] { SafeCall([this] { Click(); }); });
}

void TArrowButton::Click() {
    if (isChecked())
        FDsnPanel->SetTemplate(nullptr);
}

#pragma once

#include "platform/component.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QToolButton>

class QButtonGroup;
class TArrowButton;
class TDsnButton;

// The palette of a run-time designer: what a palette must answer, whatever it looks like.
class TCustomCmpPlt : public QFrame, public TComponent {
public:
    using QFrame::QFrame;
    TCustomCmpPlt(QWidget* AParent, TComponent* AOwner) : QFrame(AParent), TComponent(AOwner) {}
    virtual void SetDesigning(bool Value) = 0;
    virtual QWidget* GetTemplate() const = 0;
    virtual void SetTemplate(QWidget* Template) = 0;
    virtual void SetArrowButton(TArrowButton* Value) = 0;
    virtual void EndCreating() = 0;

protected:
    bool FDesigning = false;
};

// The tool palette: one select button and one button per kind of element; pressing an element button
// makes its template control (a hidden control in the depot panel "DsnDpstPanel" of the same window)
// the current template, which the designer copies when the user places an element.
class TDsnPanel : public TCustomCmpPlt {
public:
    static constexpr int GroupIndex = 2301;

    explicit TDsnPanel(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TDsnPanel() override;

    int BtnWidth = 90;
    int BtnHeight = 50;
    bool BtnCaption = true;

    void SetDesigning(bool Value) override;
    bool Designing() const { return FDesigning; }
    QWidget* GetTemplate() const override { return FTemplate; }
    void SetTemplate(QWidget* Template) override;
    void SetArrowButton(TArrowButton* Value) override;
    TArrowButton* ArrowButton() const { return FArrowButton; }
    void EndCreating() override;
    const QList<TDsnButton*>& DsnButtons() const { return FDsnButtons; }
    QButtonGroup* Group() const { return FGroup; }

    // Builds the palette from a control: the control moves into the depot and gets a button.
    TDsnButton* AddTemplate(QWidget* Control);
    // The control of that name on the palette's window, or null.
    QWidget* FindControl(const QString& Name) const;

    // Used by the buttons.
    void AddButton(TDsnButton* Button);
    void RemoveButton(TDsnButton* Button);

private:
    QWidget* DepotPanel();
    QString FreeName(const QString& Base, bool Numbered) const;
    void PlaceButton(QToolButton* Button);

    QPointer<TArrowButton> FArrowButton;
    QPointer<QWidget> FTemplate;
    QList<TDsnButton*> FDsnButtons;
    QButtonGroup* FGroup = nullptr;
};

// An element button: GeneName names its template control on the window.
class TDsnButton : public QToolButton, public TComponent {
public:
    explicit TDsnButton(TDsnPanel* APalette, TComponent* AOwner = nullptr);
    ~TDsnButton() override;

    QString GeneName;
    QWidget* DpstControl() const { return FDpstControl; }
    void SetDpstControl(QWidget* Value) { FDpstControl = Value; }
    TDsnPanel* DsnPanel() const { return FDsnPanel; }
    void Detach() { FDsnPanel = nullptr; }
    void Click();

private:
    TDsnPanel* FDsnPanel;
    QPointer<QWidget> FDpstControl;
};

// The select button: pressed, the palette is in select mode (no template).
class TArrowButton : public QToolButton, public TComponent {
public:
    explicit TArrowButton(TDsnPanel* APalette, TComponent* AOwner = nullptr);
    TCustomCmpPlt* DsnPanel() const { return FDsnPanel; }
    void Click();

private:
    TCustomCmpPlt* FDsnPanel;
};

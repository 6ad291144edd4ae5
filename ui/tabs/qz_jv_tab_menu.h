#pragma once

#include "foundation/widgets/ui_services.h"
#include "platform/component.h"
#include "platform/event.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTabBar>

class QMdiArea;

// A tab bar of the open forms that have a header panel, shown only while it is active and holds at
// least MinVisibleTab tabs. Tabs are tied to the forms by component name (FFormlar runs parallel to
// the tabs); long titles are cut to CaptionMaxSize characters.
class TQzJvTabMenu : public QTabBar, public TComponent, public IFormTabs {
public:
    explicit TQzJvTabMenu(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQzJvTabMenu() override;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    int MinVisibleTab() const { return FMinVisibleTab; }
    void SetMinVisibleTab(int Value);
    int CaptionMaxSize = 30;
    // Icons copied into the bar when it is switched on; the headers' image indexes point into them.
    QList<QPixmap>* ImagesSource = nullptr;
    // Where the forms live; null finds the first MDI area of the bar's window.
    QPointer<QMdiArea> MdiArea;
    // The bar's own handlers, run after (selection) or before (closing) the strip's work.
    TEvent<void(TObject* Sender, int Index)> OnTabSelected;
    TEvent<void(TObject* Sender, int Index, bool& AllowClose)> OnTabClosing;

    // Hooks the form into the bar while it is active.
    void MenuOlustur(QWidget* Form);
    void AddForm(QWidget* Form) override { MenuOlustur(Form); }

    const QStringList& Formlar() const { return FFormlar; }
    QString CutCaption(const QString& Title) const;
    // Visible exactly when active with at least MinVisibleTab tabs.
    void ApplyVisibility();

    // Used by the form hooks.
    void AddFormTab(const QString& Name, const QString& Title, int ImageIndex);
    void SelectFormTab(const QString& Name);
    void RemoveFormTab(const QString& Name);
    void SetFormTabTitle(const QString& Name, const QString& Title);
    void SetFormTabImage(const QString& Name, int ImageIndex);

private:
    QMdiArea* Area() const;
    QWidget* TabForm(int Index) const;
    void TabSelected(int Index);
    void TabClosing(int Index);
    QIcon ImageOf(int ImageIndex) const;

    QStringList FFormlar;
    bool FActive = false;
    int FMinVisibleTab = 2;
    bool FYeniTabEkleniyor = false;
    QList<QIcon> FImages;
};

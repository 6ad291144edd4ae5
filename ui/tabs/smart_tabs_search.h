#pragma once

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <memory>
class QTimer;
class TF_SmartTabsF;
class TMyComboEdit;
class TQzPopup;
class TQzSmartTabs;
class TStringList;

// The main-menu search box at the right end of a smart tab bar. Collapsed it is 80 px wide and reads
// "Arama..."; a click or the focus opens it to 240 px; every change of its text lists the matching
// menu commands in a pop-up under the box, and Enter or a double click runs the chosen one after the
// search has closed.
class TSmartTabsSearch : public QObject {
public:
    static constexpr int CollapsedWidth = 80;
    static constexpr int ActiveWidth = 240;
    static constexpr int ResultHeight = 275;

    explicit TSmartTabsSearch(TQzSmartTabs* ABar);
    ~TSmartTabsSearch() override;

    TMyComboEdit* Box() const { return FAramaBtnEdit; }
    TF_SmartTabsF* ResultForm() const { return FResultForm; }
    TQzPopup* Popup() const { return QzPopupArama; }
    QMenuBar* MainMenu() const { return FMainMenu; }
    void SetMainMenu(QMenuBar* Value);
    bool Wanted() const { return FAramaVisible; }
    void SetWanted(bool Value);
    // True while the search is collapsed.
    bool AramaDurum() const { return FAramaDurum; }
    const TStringList* MacroList() const { return MainMenu_MacroList.get(); }

    void RefreshData();
    void AramaDurumAyarla(bool AEnable);
    // Lists the commands matching the box text.
    void SearchTextChanged();
    void ShowResults();
    void HideResults();
    bool ResultsVisible() const;
    // Runs the selected result (queued) and closes the search.
    void RunSelected();
    // One step of the box animation.
    void AnimateSearchBox();
    // Where the tab area ends for a bar this wide.
    int TabAreaRight(int BarWidth) const;
    void PlaceBox();

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    bool BoxKey(QKeyEvent* e);
    bool ListKey(QKeyEvent* e);
    void UpdateVisibility();
    void ResetText();
    void SetBoxWidth(int Width);
    void FocusBackToForm();
    void StartAnimation();

    TQzSmartTabs* FBar;
    TMyComboEdit* FAramaBtnEdit = nullptr;
    TF_SmartTabsF* FResultForm = nullptr;
    TQzPopup* QzPopupArama = nullptr;
    QTimer* FTimerAramaBar = nullptr;
    QPointer<QMenuBar> FMainMenu;
    std::unique_ptr<TStringList> MainMenu_MacroList;
    bool FAramaVisible = true;
    bool FAramaDurum = true;
    bool FPopupCreated = false;
    int FBoxWidth = CollapsedWidth;
};

#pragma once

#include "installer/install_type.h"
#include "platform/component.h"

#include <QIcon>
#include <QString>
#include <QWidget>
#include <memory>

class QCheckBox;
class QDialog;
class QVBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class TFileSearch;
class TQZAbout;
class TQzGenelCmp;
class TQzStorage;

// The installer's main window: loads the application list on a one-shot timer, shows one panel per
// application and runs the install walk over the ticked ones.
class TAnaFormF : public QWidget, public TComponent {
public:
    // AProgramFolder: the folder of settings.ini, language.lng and Temp; empty for the executable's.
    explicit TAnaFormF(const QString& AProgramFolder = {}, QWidget* AParent = nullptr);
    ~TAnaFormF() override;

    QFrame* QZFormHeader1 = nullptr;
    QLabel* sLabelFX1 = nullptr;
    QLabel* Image2 = nullptr;
    QFrame* sPanel3 = nullptr;
    QLineEdit* Arama = nullptr;
    QToolButton* sSpeedButton1 = nullptr;
    QToolButton* sSpeedButton2 = nullptr;
    QFrame* sPanel2 = nullptr;
    QScrollArea* sScrollBox1 = nullptr;
    QWidget* ScrollContent = nullptr; // parent of the application panels
    QMenu* PopupMenu1 = nullptr;
    QFrame* sPanel1 = nullptr;
    QPushButton* ButtonYardim = nullptr;
    QPushButton* ButtonInstallType = nullptr;
    QCheckBox* CheckBoxDownload = nullptr;
    QCheckBox* CheckBoxHizli = nullptr;
    QPushButton* ButtonIslem = nullptr;
    QFrame* PanelWait = nullptr;
    QLabel* WaitLabel = nullptr;
    QPushButton* SpeedButtonConnectCancel = nullptr;
    QTimer* TimerProgramYukle = nullptr;
    std::unique_ptr<TQzStorage> FsAyar;
    std::unique_ptr<TFileSearch> FileSearch1;
    std::unique_ptr<TQZAbout> QZAbout1;
    std::unique_ptr<TQzGenelCmp> QzGenel;

    TInstallType InstallType() const;
    void SetInstallType(TInstallType AValue);
    static QString InstallTypeName(TInstallType AValue);
    // "http://" + KPIP + ":" + KPGUNCELLEMEPORT.
    QString KPAdres() const;
    // The stored drive letter of first installations.
    QString Surucu() const;
    bool HizliKurulum() const;
    // Icons of the panels' warning image: 0 nothing to do, 1 action needed.
    QIcon Image(int AIndex) const;

    void ShowWait(bool AVisible, const QString& AText = {});
    void StartEvent(bool IsStart);
    void StartWebKontrol();
    // Whether a list loads or a walk runs (the install type may not change meanwhile).
    bool Busy() const { return FBusy; }

    // The installer's run-time translation through the language file.
    static QString TranslateText(const QString& AText);
    // The common frame of the installer's dialogs: the main window's caption, a fixed size and a header.
    static QVBoxLayout* PrepareDialog(QDialog& ADialog, const QString& AHeader, int AWidth, int AHeight);

    // Event handlers.
    void TimerProgramYukleTimer();
    void ButtonIslemClick();
    void ButtonInstallTypeClick();
    void CheckBoxDownloadClick();
    void AramaChange();
    void ActAramaTemizleExecute();
    void TumunuSecClick(int ATag);
    void ButtonYardimClick();

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    void FormCreate(const QString& AProgramFolder);
    void BuildControls();
    void UpdateInstallTypeCaption();
    // Type dialog (and for a client the address dialog) until one is accepted; false when cancelled.
    bool AskInstallType(bool ACloseOnCancel);
    void OpenHelpChoice(int AChoice);

    bool FBusy = false;
};

// The main window of the run, or null.
extern TAnaFormF* AnaFormF;
// The program's folder with a trailing "/".
extern QString ExeFolder;
// True until a language file is loaded.
extern bool TurkishInterface;

// The maker's web addresses (deployment values).
namespace MakerSite {
QString Home();
QString ProductPage(const QString& ACode);
QString ReleaseNotes(const QString& ACode);
} // namespace MakerSite

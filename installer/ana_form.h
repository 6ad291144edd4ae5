#pragma once

#include "installer/install_type.h"
#include "installer/installer_context.h"
#include "platform/component.h"

#include <QIcon>
#include <QString>
#include <QWidget>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QTranslator;
class QToolButton;
class TFileSearch;
class TQZAbout;
class TQzGenelCmp;
class TQzStorage;

// The installer's main window: loads the application list on a one-shot timer, shows one panel per
// application and runs the install walk over the ticked ones. While it lives it is the installer
// context's main window.
class TAnaFormF : public QWidget, public TComponent, public IInstallerWindow {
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

    TInstallType InstallType() const override;
    void SetInstallType(TInstallType AValue);
    static QString InstallTypeName(TInstallType AValue);
    // "http://" + KPIP + ":" + KPGUNCELLEMEPORT.
    QString KPAdres() const override;
    // The stored drive letter of first installations.
    QString Surucu() const override;
    bool HizliKurulum() const override;
    QIcon Image(int AIndex) const override;

    void ShowWait(bool AVisible, const QString& AText = {});
    void StartEvent(bool IsStart) override;
    void StartWebKontrol();
    // Whether a list loads or a walk runs (the install type may not change meanwhile).
    bool Busy() const { return FBusy; }

    // IInstallerWindow
    QWidget* Window() override { return this; }
    QScrollArea* PanelList() const override { return sScrollBox1; }
    TFileSearch* Translator() const override { return FileSearch1.get(); }
    TQzGenelCmp* Genel() const override { return QzGenel.get(); }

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
    void LoadQtTranslations(bool ATurkish);
    void CenterOnScreen();

    bool FBusy = false;
    bool FClosed = false; // the window was closed: no message waits for an answer any more
    std::unique_ptr<QTranslator> FQtTranslator;
};

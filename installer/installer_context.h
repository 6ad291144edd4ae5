#pragma once

#include "installer/install_type.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <functional>

class QDialog;
class QUrl;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class TFileSearch;
class TQzGenelCmp;

// The main window's services to the panels, the dialogs and the install walk.
class IInstallerWindow {
public:
    virtual ~IInstallerWindow() = default;
    // The window itself: parent and caption of the installer's dialogs.
    virtual QWidget* Window() = 0;
    // The scroll box of the application panels.
    virtual QScrollArea* PanelList() const = 0;
    // The language file's translator and the library's general component of the run.
    virtual TFileSearch* Translator() const = 0;
    virtual TQzGenelCmp* Genel() const = 0;
    // The stored settings.
    virtual TInstallType InstallType() const = 0;
    virtual QString KPAdres() const = 0;
    virtual QString Surucu() const = 0;
    virtual bool HizliKurulum() const = 0;
    // Icons of the panels' warning image: 0 nothing to do, 1 action needed.
    virtual QIcon Image(int AIndex) const = 0;
    // A walk starts (true) or ends (false).
    virtual void StartEvent(bool IsStart) = 0;
};

// What the installer's windows, panels and install walk share instead of reaching into the main window:
// the run-time translation, the run's folder and language, and the main window's services. The main
// window attaches itself while it lives; without it texts stay untranslated and there are no services.
class TInstallerContext {
public:
    // The program's folder with a trailing "/".
    QString ExeFolder;
    // True until a language file is loaded.
    bool TurkishInterface = true;

    // The installer's run-time translation: the text with its line breaks written as "^M" looked up
    // case-sensitively in the language file; the translation, else the text, with its line breaks back.
    QString TranslateText(const QString& AText) const;
    // The common frame of the installer's dialogs: the main window's caption, a fixed size and a header.
    QVBoxLayout* PrepareDialog(QDialog& ADialog, const QString& AHeader, int AWidth, int AHeight) const;

    // Opens a web address or a file with the desktop's program; a message box says so when it cannot.
    bool OpenLink(const QUrl& AUrl) const;
    // How links are opened (the desktop's services when empty); tests put their own in place.
    std::function<bool(const QUrl&)> LinkOpener;

    // The main window, or null.
    IInstallerWindow* MainWindow() const { return FWindow; }
    // The main window's general component (messages, web pages), or null.
    TQzGenelCmp* Genel() const;
    // A main window whose stored type is a client installation.
    bool IsClient() const;

    void Attach(IInstallerWindow* AWindow) { FWindow = AWindow; }
    // Only the window that is attached detaches.
    void Detach(const IInstallerWindow* AWindow);

private:
    IInstallerWindow* FWindow = nullptr;
};

// The context of the run.
TInstallerContext& Installer();

// The run-time translation of the installer's texts: Installer().TranslateText.
QString Tr(const QString& AText);

// The maker's logo, as the header and the about box show it.
QPixmap MakerLogo();

// The maker's web addresses (deployment values), in the interface's language.
namespace MakerSite {
QString Home();
QString ProductPage(const QString& ACode);
QString ReleaseNotes(const QString& ACode);
} // namespace MakerSite

#pragma once

// The web version check: TQZSurumKontrol asks the maker's version page which version of the program is
// current and shows the dialog TSurumKontrolF, visibly or only when an update is due. The rules (answer,
// comparison, settings file) are in foundation/core/version_check.h.

#include "platform/component.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;
class TQzGenelCmp;
class TQZSurumKontrol;

// The maker's addresses and the defaults that are settings rather than constants.
struct TSurumKontrolAyarlari {
    QString Host = QStringLiteral("ftp.korventa.com.tr"); // not used by the check
    QString UserName = QStringLiteral("wokiv");           // not used by the check
    QString Password = QStringLiteral("wokiv");           // not used by the check
    QString WebHost = QStringLiteral("https://www.korventa.com.tr");
    QString WebServicePath = QStringLiteral("/musteri/weborviainterface/versiyonkontrol.php");
    QString GuncelHaberYolu = QStringLiteral("/programlar/guncelhaber.php?id=%s&surum=%s");
    // When this file exists in the program's folder the test server's page is asked instead.
    QString TestIsaretDosyasi = QStringLiteral("SurumKontrolTest.txt");
    QString TestWebServicePage =
        QStringLiteral("https://test.korventa.com.tr/musteri/weborviainterface/versiyonkontrol.php");
    // The request runs on the GUI thread: it is given up after seconds.
    int BaglantiSaniye = 10;
    int OkumaSaniye = 20;
    // Opens a link (the desktop's browser); tests put their own in place.
    std::function<void(const QString& AUrl)> LinkAc;

    static TSurumKontrolAyarlari& Current();
};

// The check's dialog: program name, code and versions, the state, the update or OK bar, the automatic
// check's settings.
class TSurumKontrolF : public QDialog, public TComponent {
public:
    explicit TSurumKontrolF(TQZSurumKontrol* AKontrol, QWidget* AParent = nullptr);
    ~TSurumKontrolF() override;

    // The show handler: the test page's address when its marker exists, the settings file, the layout, the
    // translation and the waiting panel.
    void FormShow();
    // The check itself.
    void Timer1Timer();
    void GuncelleClick();
    // Writes the automatic check's settings (also after a failed request) and closes the dialog.
    void Kapat();
    void done(int r) override;

    QLabel* Image1;
    QWidget* PanelOtoKontrol;
    QCheckBox* CheckBoxOtoKontrol;
    QGroupBox* GroupBoxOtoKontrol;
    QSlider* TrackBarOtoKontrol;
    QLabel* LabelOtoKontrol;
    QLabel* LabelPAdi;
    QLabel* LabelPKodu;
    QLabel* LabelPSurum;
    QLabel* LabelKSurum;
    QLabel* LabelDurum;
    QWidget* PanelGuncel;
    QPushButton* ButtonGuncelle;
    QPushButton* ButtonKapat;
    QWidget* PanelTamam;
    QPushButton* ButtonTamam;
    QLabel* PanelBekleme;
    QTimer* Timer1;

    QString AyarDosyasi;
    bool YeniSurumVar = false;
    bool FUpdateButtonVisible = true;
    QString FUpdateMessageText;
    QString ProgName, ProgKod, ProgVers, DwnlAdres, WebServicePage;
    // Set once the check has run, so that a later show does not run it again.
    bool ShowHandlerDetached = false;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    TQZSurumKontrol* FKontrol;
    QString FCalisanSurum; // the running version without its prefix letter
    bool FSaved = false;
};

class TQZSurumKontrol : public TComponent {
public:
    explicit TQZSurumKontrol(TComponent* AOwner = nullptr);
    ~TQZSurumKontrol() override;

    QString Caption;
    QPixmap Picture;
    QString Host, UserName, Password;
    int32_t Port = 21;
    QString GetFileName = QStringLiteral("version.dll");
    QString SaveFileName;
    QString ProgName, ProgKod;
    // The running version: one prefix letter and a dotted number ("s1.05").
    QString ProgVers;
    QString LCompany = QStringLiteral("Korventa Yazılım");
    // The component's own version; writes are ignored.
    QString Abuout() const { return QStringLiteral("s1.05"); }
    void SetAbuout(const QString&) {}
    QString DwnlAdres;
    QString WebServicePage;
    bool OtoKontrol = false;
    bool UpdateButtonVisible = true;
    QString UpdateMessageText;
    // Used for translation, messages and folders; set before Execute.
    TQzGenelCmp* QzGenel = nullptr;

    // IniDizini + "guncellemeayar_" + the computer's name + ".ini".
    QString AyarDosyasi() const;
    // True when the server offers a newer version. Hidden: the dialog is shown only then.
    bool Execute(bool GizliKontrol);
    // Runs the hidden check when the settings file says it is due, then stores today as its last day.
    void OtoKontrolYap();
};

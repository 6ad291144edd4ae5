// The web version check: its rules without a network, and TQZSurumKontrol with its dialog against the
// version page of the loopback stand-in tests/peers/web_exchange_peer.py.
#include "foundation/core/version_check.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_surum_kontrol.h"
#include "platform/date_time.h"
#include "platform/string_list.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace TQzGenel;

TEST(VersionRules, Compare) {
    // YeniSurumVar is true only when the first, page version is newer than the second, running
    // one. Equal versions are not newer.
    EXPECT_TRUE(YeniSurumVar("9.01.03", "9.01.02"));
    EXPECT_FALSE(YeniSurumVar("9.01.02", "9.01.02"));
    // The parts before the first point differ in length: 8 characters of 10.01.01 are compared.
    EXPECT_FALSE(YeniSurumVar("9.99.99", "10.01.01"));
    EXPECT_TRUE(YeniSurumVar("10.01.01", "9.99.99"));
    EXPECT_FALSE(YeniSurumVar("", "9.01.02")); // no SURUM: New is 0
    // Text that is not a version is not newer.
    EXPECT_FALSE(YeniSurumVar("abc", "1.0"));
    EXPECT_TRUE(YeniSurumVar("9.01.03", "9.01.02.77")); // only the page's length of the running version
}

TEST(VersionRules, AnswerAndLinks) {
    // The answer is NAME=value pairs split by <br> or line breaks, in any order. An empty value
    // stays empty, and a page with no SURUM gives an empty version.
    const TSurumCevabi answer = SurumCevabiOku("SURUM=9.01.03<br>DOWNLOADLINK=");
    EXPECT_EQ(answer.Surum, "9.01.03");
    EXPECT_EQ(answer.DownloadLink, "");
    EXPECT_EQ(SurumCevabiOku("X=1\r\nDOWNLOADLINK=https://a.b/c<br>SURUM=1.2").DownloadLink, "https://a.b/c");
    EXPECT_EQ(SurumCevabiOku("<html>hata</html>").Surum, "");
    // The first %s gets an empty id. The second gets the running version from its third character,
    // so 9.01.02 gives 01.02.
    EXPECT_EQ(GuncelHaberAdresi("https://w.example/programlar/guncelhaber.php?id=%s&surum=%s", "9.01.02"),
              "https://w.example/programlar/guncelhaber.php?id=&surum=01.02");
    // Only http and https count as web links, in any letter case. file, plain paths, javascript
    // and smb are refused.
    EXPECT_TRUE(WebLinkiMi("https://downloads.example/setup.exe"));
    EXPECT_TRUE(WebLinkiMi("HTTP://downloads.example/setup.exe"));
    EXPECT_FALSE(WebLinkiMi("file:///etc/passwd"));
    EXPECT_FALSE(WebLinkiMi("/usr/bin/xterm"));
    EXPECT_FALSE(WebLinkiMi("javascript:alert(1)"));
    EXPECT_FALSE(WebLinkiMi("smb://server/share/setup.exe"));
    // There is one settings file per machine: folder, guncellemeayar_, machine name, .ini.
    EXPECT_EQ(SurumAyarDosyasi("/ini/", "PC1"), "/ini/guncellemeayar_PC1.ini");
}

TEST(VersionRules, WhenTheAutomaticCheckIsDue) {
    // The 0.75 adds a time of day, and the stored SONKONTROLGUN is still just the day, 10.
    const TDateTime today = EncodeDate(2025, 3, 10) + 0.75;
    TStringList settings;
    // The defaults switch the automatic check on, set a 7-day interval, and record today as the
    // last check.
    SurumAyarVarsayilan(settings, today);
    EXPECT_EQ(settings.Values("OTOKONTROL"), "True");
    EXPECT_EQ(settings.Values("ARALIK"), "7");
    EXPECT_EQ(settings.Values("SONKONTROLGUN"), "10");
    EXPECT_FALSE(SurumKontrolZamani(settings, today));
    // Six days after the last check the check is not due. On 17 March, seven whole days later, it
    // is.
    EXPECT_FALSE(SurumKontrolZamani(settings, today + 6));
    EXPECT_TRUE(SurumKontrolZamani(settings, EncodeDate(2025, 3, 17))); // seven whole days
    settings.SetValues("ARALIK", "30");
    EXPECT_FALSE(SurumKontrolZamani(settings, EncodeDate(2025, 3, 17)));
    // An interval that is not a number falls back to 7.
    settings.SetValues("ARALIK", "haftalık");
    EXPECT_TRUE(SurumKontrolZamani(settings, EncodeDate(2025, 3, 17))); // 7 again
    settings.SetValues("OTOKONTROL", "true");
    EXPECT_FALSE(SurumKontrolZamani(settings, EncodeDate(2026, 1, 1))); // exactly "True"
    settings.SetValues("OTOKONTROL", "True");
    // A date that cannot be counts as due.
    settings.SetValues("SONKONTROLGUN", "31");
    settings.SetValues("SONKONTROLAY", "2");
    EXPECT_TRUE(SurumKontrolZamani(settings, today));
    // Values that are no numbers: 1.1.1980.
    settings.SetValues("SONKONTROLGUN", "x");
    settings.SetValues("SONKONTROLAY", "");
    settings.SetValues("SONKONTROLYIL", "yıl");
    EXPECT_TRUE(SurumKontrolZamani(settings, today));
    // This stores today's day, month and year, after which the check is not due again on the same
    // day.
    SurumSonKontrolYaz(settings, today);
    EXPECT_EQ(settings.Values("SONKONTROLAY"), "3");
    EXPECT_EQ(settings.Values("SONKONTROLYIL"), "2025");
    EXPECT_FALSE(SurumKontrolZamani(settings, today));
}

namespace {

// What the dialog showed when it was executed, then a button pressed.
struct TVersionPresenter : IMessagePresenter {
    // One snapshot of the dialog's labels, title and panel visibility, taken before any button is
    // pressed.
    struct TShown {
        QString Durum, PKodu, PSurum, KSurum, Title;
        bool Guncel = false, Tamam = false, OtoPanel = false, Waiting = false;
    };
    std::vector<TShown> Shown;
    // Object name of the button that Execute clicks. The default is ButtonKapat, and one test sets
    // ButtonGuncelle.
    QString Press = QStringLiteral("ButtonKapat");

    // Shows the form without a modal loop and pumps events while the waiting panel is up, so a
    // visible check can finish. It then records what is shown, clicks the chosen button and
    // rejects the form if it is still open. Dialogs other than TSurumKontrolF are ignored, and 0
    // is returned for all.
    int Execute(QDialog& Dialog) override {
        auto* form = dynamic_cast<TSurumKontrolF*>(&Dialog);
        if (!form)
            return 0;
        form->show();
        QElapsedTimer timer;
        timer.start();
        // A visible check runs from the show handler's timer.
        while (form->isVisible() && !form->PanelBekleme->isHidden() && timer.elapsed() < 15000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        TShown shown{form->LabelDurum->text(),
                     form->LabelPKodu->text(),
                     form->LabelPSurum->text(),
                     form->LabelKSurum->text(),
                     form->windowTitle(),
                     !form->PanelGuncel->isHidden(),
                     !form->PanelTamam->isHidden(),
                     !form->PanelOtoKontrol->isHidden(),
                     !form->PanelBekleme->isHidden()};
        Shown.push_back(shown);
        if (form->isVisible())
            if (auto* button = form->findChild<QPushButton*>(Press))
                button->click();
        // The button's handler may already have closed the form, so done is called only when it is
        // still visible.
        if (form->isVisible())
            form->done(QDialog::Rejected);
        return 0;
    }
};

// Each test gets its own program folder, request log and web-exchange peer process. SetUp sends
// dialogs to Presenter, message texts to Messages and opened links to Opened. TearDown removes the
// presenter and restores the shared TSurumKontrolAyarlari.
class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessagePresenter(&Presenter);
        Genel.ProgramFolder = Program.Path() + "/";
        Genel.LoginUserName = QStringLiteral("TEST");
        Genel.FOnMessageHook = [this](bool& accept, TMesajHookType, const QString& text, int&) {
            accept = true;
            Messages << text;
        };
        // These settings are shared by the whole process. The copy saved here is put back in
        // TearDown so that one test's host, page or name changes do not reach the next.
        FSaved = TSurumKontrolAyarlari::Current();
        TSurumKontrolAyarlari::Current().LinkAc = [this](const QString& url) { Opened << url; };
        // The peer is given Log as its request log, which LastRequest and RequestCount read one
        // JSON line per request.
        Peer =
            std::make_unique<PeerProcess>(QStringLiteral("web_exchange_peer.py"), QStringList{"--log", Log});
    }
    void TearDown() override {
        SetMessagePresenter(nullptr);
        TSurumKontrolAyarlari::Current() = FSaved;
    }
    // The component asking the stand-in's page for SURUM (mode: empty, web, file, none).
    std::unique_ptr<TQZSurumKontrol> Check(const QString& ASurum, const QString& AMode,
                                           const QString& AVersiyon = QStringLiteral("s9.01.02")) {
        // The page path carries the SURUM the peer should answer and the answer mode. ProgVers is
        // the running version, s9.01.02 unless given.
        auto check = std::make_unique<TQZSurumKontrol>();
        check->QzGenel = &Genel;
        check->ProgName = QStringLiteral("Brivan Muhasebe");
        check->ProgKod = QStringLiteral("QMX9");
        check->ProgVers = AVersiyon;
        check->WebServicePage = Peer->Url(QStringLiteral("version/%1/%2").arg(ASurum, AMode));
        return check;
    }
    QJsonObject LastRequest() const {
        QFile file(Log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Only the last line counts. Trimming drops the final newline so split does not end with
        // an empty element. A log with no lines gives an empty object.
        return QJsonDocument::fromJson(file.readAll().trimmed().split('\n').last()).object();
    }
    int RequestCount() const {
        QFile file(Log);
        // Each request is one line, so the number of newlines is the number of requests. A missing
        // log counts as 0.
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    TempFolder Program;
    TempFolder Logs;
    // Members are initialised in declaration order, and Logs comes first, so Logs.Path() is ready
    // when this initializer runs.
    QString Log = Logs.Path() + "/requests.jsonl";
    std::unique_ptr<PeerProcess> Peer;
    TVersionPresenter Presenter;
    TQzGenelCmp Genel;
    QStringList Messages, Opened;
    TSurumKontrolAyarlari FSaved;
};

} // namespace

TEST_F(VersionCheck, HiddenCheckShowsTheDialogOnlyForAnUpdate) {
    // SURUM equals the running 9.01.02, so the hidden check returns false and shows nothing. The
    // request was still sent with prg QMX9.
    auto check = Check("9.01.02", "empty");
    EXPECT_FALSE(check->Execute(true));
    EXPECT_TRUE(Presenter.Shown.empty());
    EXPECT_EQ(LastRequest()["prg"].toString(), "QMX9");

    // A page version of 9.99.99 against a running 10.01.01 is not newer, as VersionRules.Compare
    // shows.
    check = Check("9.99.99", "empty", "s10.01.01");
    EXPECT_FALSE(check->Execute(true));
    EXPECT_TRUE(Presenter.Shown.empty());

    // Only a newer SURUM makes a hidden check open the dialog, showing the update panel with
    // Caption as the title.
    check = Check("9.01.03", "empty");
    check->Caption = QStringLiteral("Muhasebe");
    EXPECT_TRUE(check->Execute(true));
    ASSERT_EQ(Presenter.Shown.size(), 1u);
    const auto& shown = Presenter.Shown[0];
    EXPECT_EQ(shown.Durum, "Güncelleme Yapılmalı.");
    EXPECT_TRUE(shown.Guncel);
    EXPECT_FALSE(shown.Tamam);
    EXPECT_FALSE(shown.Waiting);
    EXPECT_FALSE(shown.OtoPanel);
    EXPECT_EQ(shown.PKodu, "QMX"); // a code ending in 9 is shown without it
    EXPECT_EQ(shown.PSurum, "9.01.03");
    EXPECT_EQ(shown.KSurum, "9.01.02");
    EXPECT_EQ(shown.Title, "Muhasebe");
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(VersionCheck, UpdateOpensOnlyWebLinks) {
    // The update button is pressed in each dialog, so each of the three Execute calls opens one
    // link.
    Presenter.Press = QStringLiteral("ButtonGuncelle");
    // No download address: the update-news page with the running version from its third character.
    EXPECT_TRUE(Check("9.01.03", "empty")->Execute(true));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0], "https://www.korventa.com.tr/programlar/guncelhaber.php?id=&surum=01.02");
    // The server's web link.
    EXPECT_TRUE(Check("9.01.03", "web")->Execute(true));
    EXPECT_EQ(Opened.last(), "https://downloads.example.test/setup.exe");
    // Anything but http and https is never opened.
    EXPECT_TRUE(Check("9.01.03", "file")->Execute(true));
    EXPECT_EQ(Opened.size(), 3);
    EXPECT_TRUE(Opened.last().startsWith("https://www.korventa.com.tr/programlar/guncelhaber.php"));
}

TEST_F(VersionCheck, WithoutTheUpdateButton) {
    auto check = Check("9.01.03", "empty");
    // Hiding the update button shows the OK panel instead, and UpdateMessageText is added to the
    // status after a space.
    check->UpdateButtonVisible = false;
    check->UpdateMessageText = QStringLiteral("Yöneticinize başvurunuz.");
    EXPECT_TRUE(check->Execute(true));
    ASSERT_EQ(Presenter.Shown.size(), 1u);
    EXPECT_FALSE(Presenter.Shown[0].Guncel);
    EXPECT_TRUE(Presenter.Shown[0].Tamam);
    EXPECT_EQ(Presenter.Shown[0].Durum, "Güncelleme Yapılmalı. Yöneticinize başvurunuz.");
}

TEST_F(VersionCheck, VisibleCheckAndItsSettings) {
    // Mode none gives a page with no SURUM. With OtoKontrol set, the dialog also shows the
    // automatic-check panel.
    auto check = Check("9.01.02", "none");
    check->OtoKontrol = true;
    EXPECT_FALSE(check->Execute(false)); // no SURUM: no newer version
    ASSERT_EQ(Presenter.Shown.size(), 1u);
    EXPECT_TRUE(Presenter.Shown[0].Tamam);
    EXPECT_TRUE(Presenter.Shown[0].OtoPanel);
    EXPECT_EQ(Presenter.Shown[0].Durum, "Şu anda programın son sürümünü kullanmaktasınız.");
    // Closing the dialog wrote the automatic check's settings.
    TStringList settings;
    settings.LoadFromFile(check->AyarDosyasi());
    EXPECT_EQ(settings.Values("OTOKONTROL"), "True");
    EXPECT_EQ(settings.Values("ARALIK"), "7");
    EXPECT_TRUE(check->AyarDosyasi().endsWith("/guncellemeayar_" + Genel.GetMachine() + ".ini"));
}

TEST_F(VersionCheck, FailedRequests) {
    QTcpServer closed;
    // Nothing listens on the freed port, so both checks fail to connect.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    auto check = Check("x", "empty");
    check->WebServicePage = QStringLiteral("http://127.0.0.1:%1/version").arg(port);
    // Hidden: silent, false.
    EXPECT_FALSE(check->Execute(true));
    EXPECT_TRUE(Presenter.Shown.empty());
    EXPECT_TRUE(Messages.isEmpty());
    // Visible: the message, and the dialog closes.
    EXPECT_FALSE(check->Execute(false));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "İstek zaman aşımına uğradı.\r\nLütfen internet bağlantınızı kontrol ediniz.");
    // Even a failed visible check leaves the settings file in place.
    EXPECT_TRUE(QFile::exists(check->AyarDosyasi()));
}

TEST_F(VersionCheck, AutomaticCheckAndTheTestServerMarker) {
    auto check = Check("9.01.03", "empty");
    const QString file = check->AyarDosyasi();
    check->OtoKontrolYap(); // first run: the file is made, the first check falls seven days later
    EXPECT_EQ(RequestCount(), 0);
    TStringList settings;
    settings.LoadFromFile(file);
    EXPECT_EQ(settings.Values("OTOKONTROL"), "True");
    // 31 February is not a date, so the next OtoKontrolYap counts the check as due.
    settings.SetValues("SONKONTROLGUN", "31");
    settings.SetValues("SONKONTROLAY", "2");
    settings.SaveToFile(file);
    check->OtoKontrolYap(); // an impossible date is due
    // The due check sent exactly one request and, since SURUM is newer, showed the dialog once.
    EXPECT_EQ(RequestCount(), 1);
    EXPECT_EQ(Presenter.Shown.size(), 1u);
    settings.LoadFromFile(file);
    // The run stored today as the last check, so the third call sends no request.
    EXPECT_EQ(settings.Values("SONKONTROLGUN"), QString::number(DayOf(Date())));
    check->OtoKontrolYap();
    EXPECT_EQ(RequestCount(), 1);

    // The test server's page when its marker exists in the program's folder.
    TSurumKontrolAyarlari::Current().TestWebServicePage = Peer->Url("version/1.00.00/empty");
    Program.Write(TSurumKontrolAyarlari::Current().TestIsaretDosyasi, "");
    EXPECT_FALSE(Check("9.01.03", "empty")->Execute(true));
}

TEST_F(VersionCheck, WebdeSurumKontrol) {
    // WebdeSurumKontrol builds its address from WebHost and WebServicePath, which here point at
    // the peer's page with SURUM 26.01.01.
    TSurumKontrolAyarlari::Current().WebHost = QStringLiteral("http://127.0.0.1:%1").arg(Peer->Port());
    TSurumKontrolAyarlari::Current().WebServicePath = QStringLiteral("/version/26.01.01/web");
    EXPECT_TRUE(Genel.WebdeSurumKontrol("QVX", "Brivan", "s25.12.01"));
    EXPECT_EQ(LastRequest()["prg"].toString(), "QVX");
    // A running version equal to SURUM is not newer.
    EXPECT_FALSE(Genel.WebdeSurumKontrol("QVX", "Brivan", "s26.01.01"));
    // The defaults that are settings.
    TQZSurumKontrol check;
    EXPECT_EQ(check.UserName, "wokiv");
    EXPECT_EQ(check.Password, "wokiv");
    // A TQZSurumKontrol built after this change takes the new UserName from the shared settings.
    TSurumKontrolAyarlari::Current().UserName = QStringLiteral("baska");
    EXPECT_EQ(TQZSurumKontrol().UserName, "baska");
    EXPECT_EQ(check.Abuout(), "s1.05");
    // SetAbuout leaves the reported value unchanged.
    check.SetAbuout("x");
    EXPECT_EQ(check.Abuout(), "s1.05");
}

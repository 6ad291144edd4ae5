#include "foundation/core/qz_storage.h"
#include "foundation/core/utils_log.h"
#include "foundation/net/utils_http.h"
#include "installer/brivan_api.h"
#include "installer/help_window.h"
#include "installer/install_type_dialog.h"
#include "installer/kp_address_dialog.h"
#include "installer_fixture.h"
#include "support/dialog_ways.h"
#include "support/self_child.h"
#include "support/silent_server.h"
#include "tests/foundation/test_keys.h"

#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSocketNotifier>
#include <QSpinBox>
#include <csignal>

namespace {

const QString ConnectFailed = "Sunucu bağlantısı yapılamadı lütfen daha sonra tekrar deneyiniz.";

// Answers the type dialog with a choice (0: "Vazgeç") and the address dialog with an address.
std::function<int(QDialog&)> AnswerDialogs(int AType, int APort, int* ATypeDialogs = nullptr) {
    return [=](QDialog& ADialog) {
        if (auto* type = dynamic_cast<TK_KurulumTipF*>(&ADialog)) {
            if (ATypeDialogs)
                ++*ATypeDialogs;
            QPushButton* buttons[] = {type->sButton4, type->sButton1, type->sButton2, type->sButton3};
            buttons[AType]->click();
        } else if (auto* address = dynamic_cast<TK_KontrolPanelBilgiF*>(&ADialog)) {
            address->EditIP->setText("127.0.0.1");
            address->EditPORT->setValue(APort);
            address->sButton1->click();
        }
        return ADialog.result();
    };
}

int LayoutIndex(const TAnaFormF& AForm, const QString& ACode) {
    TAppPanel* panel = PanelOf(ACode);
    return panel ? AForm.ScrollContent->layout()->indexOf(panel) : -1;
}

// The walk's end message names an application exactly once, with the sentence the user reads.
void ExpectNamedOnce(const QString& AMessage, const QString& AName, const QString& AReason) {
    EXPECT_EQ(AMessage.count("- " + AName + ":"), 1) << AMessage.toStdString();
    EXPECT_TRUE(AMessage.contains("- " + AName + ": İndirme başarısız oldu. (" + AReason + ")"))
        << AMessage.toStdString();
    EXPECT_FALSE(AMessage.contains("URL")) << AMessage.toStdString();
}

} // namespace

TEST(AnaFormTest, FreshSettingsAskTheTypeFirstAndCancelClosesTheWindow) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    auto form = MakeForm(env);
    EXPECT_EQ(form->InstallType(), itNone);
    EXPECT_EQ(form->windowTitle(), "Korventa Brivan Installer s26.02.03");
    form->show();
    int typeDialogs = 0;
    presenter.OnDialog = AnswerDialogs(0, 0, &typeDialogs);
    form->TimerProgramYukleTimer();
    EXPECT_EQ(typeDialogs, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(presenter.Messages.isEmpty());
    EXPECT_TRUE(InstallerList().List.empty()); // nothing was loaded
}

// The installer's questions (the install type, the control panel's address) ended without a button: by
// Esc, by their window's close, or at once after the quit was asked. Nothing is chosen or stored.
TEST(AnaFormTest, QuestionsEndedWithoutAButtonChooseNothing) {
    for (const auto& way : EndedWithoutAButton())
        for (bool client : {false, true}) {
            TAnsweringPresenter presenter;
            TInstallerEnv env;
            auto form = MakeForm(env);
            form->show();
            // A client's address question ends that way and leads back to the type question, which ends
            // that way too.
            int typeDialogs = 0;
            presenter.OnDialog = [&](QDialog& ADialog) {
                if (client && dynamic_cast<TK_KurulumTipF*>(&ADialog) && typeDialogs++ == 0)
                    return AnswerDialogs(itClient, 0)(ADialog);
                return way(ADialog);
            };
            form->TimerProgramYukleTimer();
            EXPECT_EQ(typeDialogs, client ? 2 : 0);
            EXPECT_FALSE(form->isVisible()); // the type question ended: the window closes
            EXPECT_EQ(form->InstallType(), itNone);
            EXPECT_TRUE(presenter.Messages.isEmpty());
        }
}

TEST(AnaFormTest, UnreachableControlPanelLeadsBackToTheTypeDialog) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    env.WriteSettings(itClient, 9); // nothing listens on port 9 of the loopback
    auto form = MakeForm(env);
    form->show();
    int typeDialogs = 0;
    presenter.OnDialog = AnswerDialogs(0, 0, &typeDialogs);
    form->TimerProgramYukleTimer();
    EXPECT_TRUE(presenter.Messages.contains(ConnectFailed));
    EXPECT_EQ(typeDialogs, 1);
    EXPECT_FALSE(form->isVisible());
}

namespace {

const char* const SilentPortVariable = "QZ_SILENT_PORT";

// Connects to a server that accepts and never answers (the web service in web mode, the control panel
// in client mode; the transport's own time-outs at 600 s) and ends the wait the way AEnd says once the
// server has the request. Returns how long the window waited.
qint64 WaitForASilentServer(TInstallType AType, const std::function<void(TAnaFormF&)>& AEnd,
                            TAnsweringPresenter& APresenter) {
    TInstallerEnv env;
    TSilentServer silent;
    env.WriteSettings(AType, silent.Port());
    UseTestKeys(env.Folder());
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(silent.Port());
    TBrivanApi::SetSettings({host, host, host, 600});
    THttpSettings http;
    http.LowSpeedTimeSec = 600;
    TUtils::SetHttpSettings(http);
    const auto restore = qScopeGuard([] {
        TBrivanApi::ResetSettings();
        TUtils::SetHttpSettings({});
    });
    auto form = MakeForm(env);
    form->show();
    QSocketNotifier called(silent.Socket(), QSocketNotifier::Read);
    QObject::connect(&called, &QSocketNotifier::activated, form.get(), [&] {
        called.setEnabled(false);
        silent.Accept();
        EXPECT_TRUE(form->PanelWait->isVisible()); // the wait panel is up and the window answers
        AEnd(*form);
    });
    QElapsedTimer waited;
    waited.start();
    form->TimerProgramYukleTimer();
    EXPECT_EQ(silent.Accepted(), 1) << "the server was never called";
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(APresenter.Messages.isEmpty()) << APresenter.Messages.join('|').toStdString();
    EXPECT_FALSE(form->Busy());
    return waited.elapsed();
}

} // namespace

// "İptal" or the window's close while the window connects to a server that accepted the request and
// never answers: the call is cancelled, so the wait ends long before the transport's own time-out and no
// message follows the window; in web mode and in client mode alike.
TEST(AnaFormTest, CancelOrCloseWhileConnectingEndsTheStalledCall) {
    const std::pair<const char*, std::function<void(TAnaFormF&)>> ends[] = {
        {"İptal", [](TAnaFormF& AForm) { AForm.SpeedButtonConnectCancel->click(); }},
        {"close", [](TAnaFormF& AForm) { AForm.close(); }},
    };
    for (TInstallType type : {itServer, itClient})
        for (const auto& [name, end] : ends) {
            SCOPED_TRACE(testing::Message() << name << ", type " << int(type));
            TAnsweringPresenter presenter;
            EXPECT_LT(WaitForASilentServer(type, end, presenter), 120000);
        }
}

// Run only as the child of the test below: a client that waits for a control panel that never answers.
TEST(AnaFormChild, WaitsForTheControlPanel) {
    const QByteArray port = qgetenv(SilentPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "the child of AnaFormTest.AnEndingSignalEndsTheClientWait";
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    env.WriteSettings(itClient, port.toInt());
    THttpSettings http;
    http.LowSpeedTimeSec = 600;
    TUtils::SetHttpSettings(http);
    auto form = MakeForm(env);
    form->show();
    form->TimerProgramYukleTimer();
    std::_Exit(3); // the signal ends the program before the wait does
}

// An ending signal while a client waits for its control panel ends the program.
TEST(AnaFormTest, AnEndingSignalEndsTheClientWait) {
    const TempFolder folder;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        TSilentServer silent;
        TSelfChild child(QStringLiteral("AnaFormChild.WaitsForTheControlPanel"),
                         {QLatin1String(SilentPortVariable) + u'=' + QString::number(silent.Port())},
                         folder.File(QStringLiteral("child-%1.txt").arg(sig)));
        ASSERT_TRUE(silent.Accept(60000)) << child.Output().toStdString();
        ASSERT_EQ(kill(child.Process().Pid(), sig), 0);
        EXPECT_TRUE(child.Process().Wait(30000)) << "still running";
    }
}

TEST(AnaFormTest, AddressDialogValidatesAndStores) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    auto form = MakeForm(env);
    struct Case {
        const char* Ip;
        int Port;
        const char* Message; // "" : accepted
    } cases[] = {
        {"   ", 3056, "IP adresini giriniz"},
        {"10.0.0.5", 0, "Güncelleme port numarasını giriniz"},
        {"127.0.0.1", 65535, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ip);
        presenter.Messages.clear();
        TK_KontrolPanelBilgiF dialog(*form->FsAyar);
        dialog.EditIP->setText(c.Ip);
        dialog.EditPORT->setValue(c.Port);
        dialog.sButton1->click();
        const bool accepted = *c.Message == 0;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, accepted);
        EXPECT_EQ(presenter.Messages, accepted ? QStringList() : QStringList{QString::fromUtf8(c.Message)});
    }
    EXPECT_EQ(form->KPAdres(), "http://127.0.0.1:65535");
    TQzStorage reread;
    reread.SetStoredValue("KPGUNCELLEMEPORT", "0");
    reread.SetFileName(env.ProgramFolder() + "/settings.ini");
    EXPECT_EQ(reread.StoredValue("KPGUNCELLEMEPORT").toString(), "65535");
}

// A fresh client: the type dialog answered "client", the control-panel address, panels in the order of
// setupfiles.json, "İşleme Başla", download, the stand-in setups record their command lines and the
// panels show the new versions.
TEST(AnaFormTest, ClientInstallationEndToEnd) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    const QString first = PlainAppCode(1), second = PlainAppCode(0);
    const QString www = env.Folder().Path() + "/www";
    for (const QString& code : {first, second}) {
        const QString payload = env.Folder().File(code + ".exe");
        TPeWriter("26.02.07", {{"ProductVersion", "26.02.07"}}).WriteTo(payload);
        env.Folder().Write("www/" + code.toLower() + "9setup.exe",
                           StandInSetup(env.Folder().File(code + "-args.txt"), payload, code));
    }
    // The second code first: the panels follow the document, not the table.
    env.Folder().Write("www/setupfiles.json",
                       QStringLiteral("{\"%1setup\": \"26.02.07\", \"%2\": \"26.02.07\"}")
                           .arg(first.toLower() + "9", second.toLower() + "9setup")
                           .toUtf8());
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/Temp/keep.txt", "not ours to delete");
    PeerProcess peer({"panel", "--root", www, "--lifetime", "120"});

    auto form = MakeForm(env);
    bool typeButtonEnabled = true; // a reload while loading would free the panels
    presenter.OnDialog = [&, answer = AnswerDialogs(itClient, peer.Port())](QDialog& ADialog) {
        typeButtonEnabled = typeButtonEnabled && form->ButtonInstallType->isEnabled();
        return answer(ADialog);
    };
    form->TimerProgramYukleTimer();
    EXPECT_FALSE(typeButtonEnabled);
    ASSERT_EQ(form->InstallType(), itClient);
    EXPECT_EQ(form->KPAdres(), QStringLiteral("http://127.0.0.1:%1").arg(peer.Port()));
    ASSERT_NE(PanelOf(first), nullptr);
    ASSERT_NE(PanelOf(second), nullptr);
    EXPECT_LT(LayoutIndex(*form, first), LayoutIndex(*form, second));
    EXPECT_EQ(PanelOf("QVX"), nullptr); // not offered by the control panel
    EXPECT_EQ(form->ButtonInstallType->text(), "İstemci Kurulumu");
    EXPECT_TRUE(form->ButtonInstallType->isEnabled());
    EXPECT_TRUE(PanelOf(first)->CheckProcess->isChecked()); // missing on a client: install
    EXPECT_EQ(PanelOf(first)->CheckProcess->text(), "Yükle");

    form->ButtonIslemClick();

    for (const QString& code : {first, second}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(Lines(env.Folder().File(code + "-args.txt")),
                  QStringList({"/RUN=false", "/DIR=C:\\Korventa\\Brivan9"}));
        EXPECT_EQ(PanelOf(code)->LabelInstalled->text(), "s26.02.07");
        EXPECT_TRUE(PanelOf(code)->CheckProcess->isHidden());
        EXPECT_FALSE(QFileInfo::exists(env.Temp() + code + "/" + code.toLower() + "9setup.exe"));
    }
    EXPECT_TRUE(QFileInfo::exists(env.Temp() + "keep.txt")); // only the setup file went
    EXPECT_EQ(InstallerList().FTotalInstall, 2);
    EXPECT_TRUE(presenter.Messages.isEmpty());
    EXPECT_EQ(form->ButtonIslem->text(), "İşleme Başla");
}

// On a shown client window: "İptal Et" during a download keeps the application ticked and the next
// "İşleme Başla" resumes the partial file and installs it. An application whose package the control
// panel does not have is named once in the end message, in Turkish, in the normal and the download-only
// walk (a client's list holds its records twice); libcurl's own text goes to the error log only.
TEST(AnaFormTest, CancelKeepsTheTickAndTheNextWalkResumes) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    const QString slow = PlainAppCode(0), missing = PlainAppCode(1);
    const QString www = env.Folder().Path() + "/www";
    const QString payload = env.Folder().File(slow + ".exe");
    const QString args = env.Folder().File(slow + "-args.txt");
    TPeWriter("26.02.07", {{"ProductVersion", "26.02.07"}}).WriteTo(payload);
    // A setup of some size (the stand-in padded with a comment), held by the peer after its first half
    // until the connection closes, so that the cancel always comes before the end.
    env.Folder().Write("www/" + slow.toLower() + "9setup.exe",
                       StandInSetup(args, payload, slow) + "#" + QByteArray(240000, 'x') + "\n");
    env.Folder().Write("www/setupfiles.json",
                       QStringLiteral("{\"%1\": \"26.02.07\", \"%2\": \"26.02.07\"}")
                           .arg(slow.toLower() + "9setup", missing.toLower() + "9setup")
                           .toUtf8());
    const QString requests = env.Folder().File("requests.log");
    PeerProcess peer({"panel", "--root", www, "--lifetime", "120", "--hold", "120000", "--log", requests});
    env.WriteSettings(itClient, peer.Port());
    const QString errorLog = env.Folder().File("Error.Log");
    TUtils::SetErrorLogFile(errorLog);
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    const QString notFound = TransferFaultText(TTransferFault::NotFound);

    auto form = MakeForm(env);
    form->show();
    form->TimerProgramYukleTimer();
    TAppPanel* slowPanel = PanelOf(slow);
    TAppPanel* missingPanel = PanelOf(missing);
    ASSERT_NE(slowPanel, nullptr);
    ASSERT_NE(missingPanel, nullptr);
    ASSERT_NE(TAppInfoList::Global().Find(slow), nullptr);
    ASSERT_NE(TAppInfoList::Global().Find(missing), nullptr);
    const QString slowName = TAppInfoList::Global().Find(slow)->NameApp();
    const QString missingName = TAppInfoList::Global().Find(missing)->NameApp();
    ASSERT_TRUE(slowPanel->CheckProcess->isChecked());
    ASSERT_TRUE(missingPanel->CheckProcess->isChecked());

    // "İptal Et" once the package's first bytes have come; the cancelled download leaves them on disk for
    // the resume.
    QTimer cancelWhenStarted;
    QObject::connect(&cancelWhenStarted, &QTimer::timeout, form.get(), [&] {
        if (slowPanel->AProgres->value() > 0) {
            cancelWhenStarted.stop();
            EXPECT_EQ(form->ButtonIslem->text(), "İptal Et");
            form->ButtonIslem->click();
        }
    });
    cancelWhenStarted.start(20);
    form->ButtonIslem->click();
    EXPECT_TRUE(presenter.Messages.isEmpty()) << presenter.Messages.join("|").toStdString();
    EXPECT_EQ(form->ButtonIslem->text(), "İşleme Başla");
    EXPECT_TRUE(slowPanel->CheckProcess->isChecked());
    EXPECT_TRUE(missingPanel->CheckProcess->isChecked());
    EXPECT_FALSE(QFileInfo::exists(args));

    form->ButtonIslem->click();
    EXPECT_EQ(Lines(args), QStringList({"/RUN=false", "/DIR=C:\\Korventa\\Brivan9"}));
    EXPECT_EQ(slowPanel->LabelInstalled->text(), "s26.02.07");
    EXPECT_FALSE(slowPanel->CheckProcess->isChecked());
    EXPECT_TRUE(QString::fromUtf8(env.Folder().Read("requests.log")).contains("\"range\": \"bytes="));
    ASSERT_EQ(presenter.Messages.size(), 1);
    ExpectNamedOnce(presenter.Messages[0], missingName, notFound);
    EXPECT_FALSE(presenter.Messages[0].contains(slowName));
    EXPECT_TRUE(missingPanel->CheckProcess->isChecked()); // still to do
    EXPECT_EQ(missingPanel->LabelGuncel->toolTip(), notFound);
    const QString logged = QString::fromUtf8(env.Folder().Read("Error.Log"));
    EXPECT_TRUE(logged.contains(missingName + ": http://127.0.0.1:")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("404")) << logged.toStdString();

    presenter.Messages.clear();
    form->CheckBoxDownload->click();
    missingPanel->CheckProcess->setChecked(true);
    TempFolder target;
    presenter.OnDialog = PickFolder(target.Path());
    form->ButtonIslem->click();
    ASSERT_EQ(presenter.Messages.size(), 1);
    ExpectNamedOnce(presenter.Messages[0], missingName, notFound);
}

// Renders the window with a few panels for a reviewer.
TEST(AnaFormTest, RendersTheMainWindow) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    env.WriteSettings(itServer);
    TPeWriter("26.02.01", {{"ProductVersion", "26.02.01"}})
        .WriteTo(TAppInfoList::Global().AddOrGet(PlainAppCode(0))->ExeFile());
    auto form = MakeForm(env);
    InstallerList().Add(InstallListCodes(), int(InstallListCodes().size()) - 1);
    for (const TAppInfoRef& record : InstallerList().List) {
        record->Refresh();
        record->FvWeb.Create(record->vRelease().FormatText(QString()),
                             "http://127.0.0.1:9/" + record->SetupName());
    }
    TAppInfoList::Global().Find(PlainAppCode(0))->FvWeb.Create("26.02.03", "http://127.0.0.1:9/x.zip");
    form->StartWebKontrol();
    form->show();
    QCoreApplication::processEvents();
    const QImage image = form->grab().toImage();
    const QString file = QStringLiteral(QZ_BINARY_DIR "/installer-main-window.png");
    ASSERT_TRUE(image.save(file));
    std::printf("main window rendered to %s\n", qPrintable(file));
    EXPECT_EQ(image.width(), 739);
    EXPECT_TRUE(PanelOf(PlainAppCode(0))->CheckProcess->isChecked()); // 26.02.01 installed, newer offered
    EXPECT_EQ(PanelOf(PlainAppCode(0))->LabelInstalled->text(), "s26.02.01");
}

// Qt's own texts follow the interface's language: Turkish without a language file, Qt's English with
// one.
TEST(AnaFormTest, QtTextsFollowTheInterfaceLanguage) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    {
        auto form = MakeForm(env);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "İptal");
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Arama konumu:");
        // The folder picker's type column.
        EXPECT_EQ(QFileIconProvider().type(QFileInfo(env.ProgramFolder())), "Klasör");
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel"); // gone with the window
    env.Folder().Write("prefix/drive_c/Korventa/Brivan9/Installer/language.lng", "x\r\nTamam=OK\r\n");
    auto form = MakeForm(env);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST(AnaFormTest, CentredWithTheLogoAsAnImage) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    auto form = MakeForm(env);
    const QRect area = form->screen()->availableGeometry();
    EXPECT_LE(std::abs(form->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(form->geometry().center().y() - area.center().y()), 1);
    EXPECT_FALSE(form->Image2->pixmap().isNull());
    EXPECT_TRUE(form->Image2->text().isEmpty());
}

// A link or the PDF guide that cannot be opened says so, naming what it tried.
TEST(AnaFormTest, LinksThatCannotBeOpenedSaySo) {
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    auto form = MakeForm(env);
    QList<QUrl> opened;
    Installer().LinkOpener = [&](const QUrl& AUrl) {
        opened << AUrl;
        return false;
    };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(form->Image2, &press);
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(presenter.Messages.size(), 1);
    EXPECT_EQ(presenter.Messages[0], "Bağlantı açılamadı:\n" + opened[0].toString());

    presenter.OnDialog = [](QDialog& ADialog) {
        if (auto* popup = dynamic_cast<TYardimPopup*>(&ADialog))
            popup->sButton1->click(); // the PDF guide, which is not there
        return ADialog.result();
    };
    form->ButtonYardimClick();
    Installer().LinkOpener = nullptr;
    ASSERT_EQ(presenter.Messages.size(), 2);
    EXPECT_EQ(presenter.Messages[1], "Dosya bulunamadı:\n" + env.ProgramFolder() + "/brivankurulum.pdf");
    EXPECT_EQ(opened.size(), 1); // a missing file is not handed on
}

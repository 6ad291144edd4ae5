/*
 * Tests the installer list's walk on a server installation, in which three plain applications and
 * the control panel each get a panel in the main window. Each test changes the offers or ticks on
 * the global InstallerList() records, calls StartInstall, and checks the message boxes the
 * presenter recorded, the downloaded files or which panels are shown. TInstallerEnv resets those
 * global records, so offers set in one test do not reach the next. The presenter must exist before
 * any box comes up.
 */
#include "installer_fixture.h"

#include <QFileInfo>
#include <QScrollBar>

namespace {

// The tests compare whole message texts, so these strings must match the installer's wording
// exactly.
const QString NothingToDo = "Yapılacak herhangi bir yükleme veya güncelleme işlemi bulunamadı.";
const QString DownloadDone = "İndirme işlemi tamamlandı.";

// A server installation whose list shows a few applications, none of them with a URL on offer.
class InstallerListTest : public ::testing::Test {
protected:
    // INSTALLTYPE 1 in the settings is the server installation. PlainAppCode skips QVX, PNX and
    // rows without a program file, so 0, 1 and 2 give three distinct codes. With PNX that makes
    // the four panels that SearchHidesAndShowsPanels counts. LoadPanel comes last, so every added
    // record gets its panel.
    void SetUp() override {
        env.WriteSettings(1);
        form = MakeForm(env);
        for (int i = 0; i < 3; ++i)
            InstallerList().AddOrGet(PlainAppCode(i));
        InstallerList().AddOrGet("PNX");
        InstallerList().LoadPanel(form->ScrollContent);
    }

    // Records whose TempObject is not a TAppPanel (no panel built) are not counted.
    int VisiblePanels() const {
        int count = 0;
        for (const TAppInfoRef& record : InstallerList().List)
            if (auto* panel = dynamic_cast<TAppPanel*>(record->TempObject()); panel && !panel->isHidden())
                ++count;
        return count;
    }

    // Members are built in this order: the presenter first, then env, which sets WINEPREFIX and
    // the suite root that MakeForm needs. They are destroyed in reverse, so the form goes before
    // the environment that detaches it.
    TAnsweringPresenter presenter;
    TInstallerEnv env;
    std::unique_ptr<TAnaFormF> form;
};

} // namespace

// No record has a URL on offer, so no box is ticked. The walk shows only the nothing-to-do box,
// then gives back the start button's text and the install-type button.
TEST_F(InstallerListTest, WalkWithNothingTickedSaysSo) {
    for (const TAppInfoRef& record : InstallerList().List)
        EXPECT_FALSE(PanelOf(record->_Code())->CheckProcess->isChecked()) << record->_Code().toStdString();
    InstallerList().StartInstall();
    EXPECT_EQ(presenter.Messages, QStringList{NothingToDo});
    EXPECT_EQ(form->ButtonIslem->text(), "İşleme Başla");
    EXPECT_TRUE(form->ButtonInstallType->isEnabled());
}

TEST_F(InstallerListTest, DownloadOnlyModeAsksForAFolder) {
    form->CheckBoxDownload->click();
    ASSERT_TRUE(InstallerList().IndirmeModu());

    // Cancelled picker: the walk ends quietly; while it runs the install type cannot change.
    bool typeButtonEnabled = true;
    // The picker comes up during the walk, so this samples the install-type button while the walk
    // runs. Rejecting it ends the walk without any box.
    presenter.OnDialog = [&](QDialog&) {
        typeButtonEnabled = form->ButtonInstallType->isEnabled();
        return QDialog::Rejected;
    };
    InstallerList().StartInstall();
    EXPECT_TRUE(presenter.Messages.isEmpty());
    EXPECT_FALSE(typeButtonEnabled);
    EXPECT_TRUE(form->ButtonInstallType->isEnabled());

    // A folder and nothing ticked: nothing was downloaded, so no "download finished" either.
    TempFolder target;
    presenter.OnDialog = PickFolder(target.Path());
    InstallerList().StartInstall();
    // The picked folder is stored with a trailing slash.
    EXPECT_EQ(InstallerList().DownloadFolder, target.Path() + "/");
    EXPECT_EQ(presenter.Messages, QStringList{NothingToDo});
}

TEST_F(InstallerListTest, DownloadOnlyCopiesTheTickedPackage) {
    const QString www = env.Folder().Path() + "/www";
    env.Folder().Write("www/files/stk.zip", "package bytes");
    PeerProcess peer({"panel", "--root", www, "--lifetime", "60"});
    TAppInfoRef record = InstallerList().List.front();
    // LoadPanel runs again after the offer is set, so the panel shows it. In download mode its box
    // then reads as a download box.
    record->FvWeb.Create("26.02.05", peer.Url("files/stk.zip"));
    InstallerList().LoadPanel(form->ScrollContent);
    form->CheckBoxDownload->click();
    TAppPanel* panel = PanelOf(record->_Code());
    ASSERT_EQ(panel->CheckProcess->text(), "İndir");
    panel->CheckProcess->setChecked(true);

    TempFolder target;
    presenter.OnDialog = PickFolder(target.Path());
    InstallerList().StartInstall();
    // The file keeps the name from its URL. It counts as one download, the summary lists its full
    // path, and the box is unticked afterwards.
    EXPECT_EQ(target.Read("stk.zip"), "package bytes");
    EXPECT_EQ(InstallerList().FTotalDownload, 1);
    EXPECT_EQ(presenter.Messages,
              QStringList{DownloadDone + "\n\nİndirilen dosyalar:\n- " + target.File("stk.zip")});
    EXPECT_FALSE(panel->CheckProcess->isChecked());
}

TEST_F(InstallerListTest, DownloadOnlyWalkWithAFailureSaysWhatFailed) {
    const QString www = env.Folder().Path() + "/www";
    env.Folder().Write("www/files/stk.zip", "package bytes");
    PeerProcess peer({"panel", "--root", www, "--lifetime", "60"});
    TAppInfoRef good = InstallerList().List[0];
    TAppInfoRef bad = InstallerList().List[1];
    good->FvWeb.Create("26.02.05", peer.Url("files/stk.zip"));
    // missing.zip is not under www, so this download fails while the other succeeds. The summary
    // names only the failed application and still ends with the list of files that were
    // downloaded.
    bad->FvWeb.Create("26.02.05", peer.Url("files/missing.zip"));
    InstallerList().LoadPanel(form->ScrollContent);
    form->CheckBoxDownload->click();
    PanelOf(good->_Code())->CheckProcess->setChecked(true);
    PanelOf(bad->_Code())->CheckProcess->setChecked(true);

    TempFolder target;
    presenter.OnDialog = PickFolder(target.Path());
    InstallerList().StartInstall();
    EXPECT_EQ(target.Read("stk.zip"), "package bytes");
    ASSERT_EQ(presenter.Messages.size(), 1);
    const QString message = presenter.Messages[0];
    EXPECT_NE(message, DownloadDone);
    EXPECT_TRUE(message.contains("- " + bad->NameApp() + ": İndirme başarısız oldu."))
        << message.toStdString();
    EXPECT_FALSE(message.contains(good->NameApp())) << message.toStdString();
    EXPECT_TRUE(message.endsWith("\n\nİndirilen dosyalar:\n- " + target.File("stk.zip")))
        << message.toStdString();
}

TEST_F(InstallerListTest, SearchHidesAndShowsPanels) {
    ASSERT_EQ(VisiblePanels(), 4);
    const TAppInfoRef pnx = TAppInfoList::Global().Find("PNX");
    // Blanks around the text and letter case are ignored: the lowercased, padded name of PNX
    // leaves only its panel shown.
    form->Arama->setText("  " + pnx->Name().toLower() + " ");
    EXPECT_EQ(VisiblePanels(), 1);
    EXPECT_FALSE(PanelOf("PNX")->isHidden());
    form->Arama->setText("no application is called this");
    EXPECT_EQ(VisiblePanels(), 0);
    form->ActAramaTemizleExecute();
    EXPECT_EQ(VisiblePanels(), 4);
    EXPECT_TRUE(form->Arama->text().isEmpty());
}

TEST_F(InstallerListTest, SelectAllSkipsForcedAndHiddenBoxes) {
    const TAppInfoRef first = InstallerList().List.front();
    first->FvWeb.Create("26.02.05", "http://127.0.0.1:9/x.zip");
    TAppInfoRef pnx = TAppInfoList::Global().Find("PNX");
    pnx->FvWeb.Create("26.02.05", "http://127.0.0.1:9/p.zip");
    InstallerList().LoadPanel(form->ScrollContent);
    // With an offer, the control panel's box is ticked and disabled. Mode 2 of TumunuSecClick
    // unticks the others but leaves this one. Mode 1 ticks only boxes that have an offer.
    TAppPanel* forced = PanelOf("PNX");
    ASSERT_TRUE(forced->CheckProcess->isChecked());
    ASSERT_FALSE(forced->CheckProcess->isEnabled());

    form->TumunuSecClick(2);
    EXPECT_TRUE(forced->CheckProcess->isChecked());
    EXPECT_FALSE(PanelOf(first->_Code())->CheckProcess->isChecked());
    form->TumunuSecClick(1);
    EXPECT_TRUE(PanelOf(first->_Code())->CheckProcess->isChecked());
    // Nothing on offer: the box stays hidden and unticked.
    EXPECT_FALSE(PanelOf(InstallerList().List[1]->_Code())->CheckProcess->isChecked());
}

// An application the service does not offer shows that no version is known, not a version of zeros.
TEST_F(InstallerListTest, AnApplicationNotOfferedShowsNoVersion) {
    const TAppInfoRef offered = InstallerList().List.front();
    offered->FvWeb.Create("26.02.05", "http://127.0.0.1:9/x.zip");
    InstallerList().LoadPanel(form->ScrollContent);
    // A known version is shown with an "s" prefix. A record with nothing on offer shows the
    // unknown text instead.
    EXPECT_EQ(PanelOf(offered->_Code())->LabelLatest->text(), "s26.02.05");
    EXPECT_EQ(PanelOf(InstallerList().List[1]->_Code())->LabelLatest->text(), "Bilinmiyor...");
}

// On a shown window with more panels than fit, the summary of a walk with failures comes up over the
// first failed panel, and the list stays there.
TEST_F(InstallerListTest, SummaryShowsTheFirstFailedPanel) {
    const QString www = env.Folder().Path() + "/www";
    // The server serves a damaged zip, so the download works but the install of both records
    // fails.
    env.Folder().Write("www/bad.zip", "PK\x03\x04 damaged");
    PeerProcess peer({"panel", "--root", www, "--lifetime", "60"});
    InstallerList().List.clear();
    InstallerList().Add(InstallListCodes(), int(InstallListCodes().size()) - 1);
    const int count = int(InstallerList().List.size());
    // At least 20 panels make the list taller than the shown window, which the scroll bar check
    // confirms.
    ASSERT_GE(count, 20);
    // The first failure is in the middle of the list and the second near its end, so the list must
    // scroll down to reach the first failure.
    const TAppInfoRef firstBad = InstallerList().List[size_t(count) / 2];
    const TAppInfoRef lastBad = InstallerList().List[size_t(count) - 2];
    for (const TAppInfoRef& record : {firstBad, lastBad})
        record->FvWeb.Create("26.02.05", peer.Url("bad.zip"));
    form->show();
    form->StartWebKontrol();
    for (const TAppInfoRef& record : {firstBad, lastBad})
        PanelOf(record->_Code())->CheckProcess->setChecked(true);
    QScrollArea* list = form->sScrollBox1;
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);

    // The panel's top within the visible part of the list.
    auto shownAt = [&](const TAppInfoRef& ARecord) {
        return PanelOf(ARecord->_Code())->mapTo(list->viewport(), QPoint(0, 0)).y();
    };
    int underTheBox = -1;
    // This runs while the summary box is up. A value of 0 means the first failed panel's top is at
    // the top of the visible part of the list. Processing events afterwards checks that nothing
    // scrolls the list back.
    presenter.OnMessage = [&](const QString&) { underTheBox = shownAt(firstBad); };
    InstallerList().StartInstall();
    ASSERT_EQ(presenter.Messages.size(), 1);
    EXPECT_TRUE(presenter.Messages[0].contains(firstBad->NameApp())) << presenter.Messages[0].toStdString();
    EXPECT_EQ(underTheBox, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownAt(firstBad), 0);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
}

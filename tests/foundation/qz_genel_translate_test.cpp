/*
 * Tests the component's language tools against a temporary program folder. It covers handing over
 * the language chosen at first run, collecting sort field names from a form's combo boxes into a
 * language file, walking the main menu to open each window and collect its fields, and opening
 * help at a form's topic. TNamedComponent gives a Qt widget a TComponent owner and a name, so
 * forms and combo boxes carry the names the tests depend on. Both collecting tools do nothing
 * unless DilDosyasiCikar.txt exists in the program folder.
 */
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/ini_file.h"
#include "platform/string_list.h"
#include "support/temp_folder.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
template <typename W> class TNamedComponent : public W, public TComponent {
public:
    // The widget base gets the Qt parent and the component base gets the owner, so parentage and
    // ownership are set independently.
    TNamedComponent(TComponent* AOwner, QWidget* AParent, const QString& AName)
        : W(AParent), TComponent(AOwner) {
        SetName(AName);
    }
};

struct Program : ::testing::Test {
    TempFolder dir;
    TQzGenelCmp genel;
    // Every file the tools look for or write is then under this temporary folder.
    void SetUp() override { genel.ProgramFolder = dir.Path(); }
};
} // namespace

TEST_F(Program, FirstRunHandsTheChosenLanguageOver) {
    dir.Write("SelectedLang.Ini", "X=1\r\nLANGUAGEFILE=english.lng\r\n");
    TMemIniFile settings(dir.File("settings.ini"));
    // LANGUAGEFILE is copied to the given key in the store's unnamed section, and the hand-over
    // file is deleted.
    genel.IlkCalistirmaDilAyarla(&settings, "LANG");
    EXPECT_FALSE(QFileInfo::exists(dir.File("SelectedLang.Ini")));
    EXPECT_EQ(TMemIniFile(dir.File("settings.ini")).ReadString("", "LANG", "-"), "english.lng");

    // Without a hand-over file nothing changes; an unknown store only deletes the file.
    genel.IlkCalistirmaDilAyarla(&settings, "OTHER");
    EXPECT_EQ(settings.ReadString("", "OTHER", "-"), "-");
    dir.Write("SelectedLang.Ini", "LANGUAGEFILE=x.lng\r\n");
    // A null store still deletes the hand-over file.
    genel.IlkCalistirmaDilAyarla(static_cast<TMemIniFile*>(nullptr), "LANG");
    EXPECT_FALSE(QFileInfo::exists(dir.File("SelectedLang.Ini")));
}

TEST_F(Program, LanguageToolCollectsSortFields) {
    TNamedComponent<QWidget> form(nullptr, nullptr, "Form1");
    auto* frame = new TNamedComponent<QWidget>(&form, &form, "FR_FilterSort1");
    auto* combo = new TNamedComponent<QComboBox>(frame, frame, "ComboSIRA2");
    // (Seçiniz) is skipped and CARI.KODU adds both itself and its part before the dot.
    // OZELALANTANIM_1 is skipped and Kayıtlı is already in the file, so three lines with an empty
    // translation are appended.
    combo->addItems({"(Seçiniz)", "CARI.KODU", "Tutar", "OZELALANTANIM_1", "Kayıtlı"});
    const QString file = dir.Write("db.lng", "x\r\nKayıtlı=Saved\r\n");

    genel.VeritabaniDilDosyasiCikarTek(file, &form);
    EXPECT_EQ(dir.Read("db.lng"), "x\r\nKayıtlı=Saved\r\n"); // no marker file: nothing happens

    dir.Write("DilDosyasiCikar.txt", "");
    genel.VeritabaniDilDosyasiCikarTek(file, &form);
    TStringList lines;
    lines.LoadFromFile(file, TTextEncoding::UTF8);
    EXPECT_EQ(lines.ToStringList(), QStringList({"x", "Kayıtlı=Saved", "CARI.KODU= ", "CARI= ", "Tutar= "}));
    genel.VeritabaniDilDosyasiCikarTek(file, &form); // nothing new the second time
    lines.LoadFromFile(file, TTextEncoding::UTF8);
    EXPECT_EQ(lines.Count(), 5);
}

TEST_F(Program, LanguageToolWalksTheMainMenuAndResumes) {
    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    // WINEPREFIX points into the temporary folder, so the list of menu commands still to visit is
    // written there, as the last check of the first run shows; the old value is put back at the
    // end.
    qputenv("WINEPREFIX", QFile::encodeName(dir.File("prefix")));
    QMainWindow main;
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    QMenu* cari = main.menuBar()->addMenu("Cari");
    // A command that opens a window with sort fields, one that opens none, one without a handler.
    QAction* kart = cari->addAction("Cari Kart");
    kart->setObjectName("mnuCariKart");
    int opened = 0;
    QObject::connect(kart, &QAction::triggered, [&] {
        auto* form = new TNamedComponent<QWidget>(nullptr, nullptr, "F_CariKart");
        auto* combo = new TNamedComponent<QComboBox>(form, form, "ComboSIRA2");
        combo->addItems({"(Seçiniz)", "CARI.KODU", "Unvan"});
        area->addSubWindow(form)->show();
        ++opened;
    });
    QAction* bos = cari->addAction("Boş");
    bos->setObjectName("mnuBos");
    QObject::connect(bos, &QAction::triggered, [] {});
    cari->addAction("Başlık")->setObjectName("mnuBaslik");
    main.show();
    genel.MainForm = &main;
    QStringList shown;
    // The hook accepts every message and records its text, so messages go to the test and the test
    // can check that only the completion message appeared.
    genel.FOnMessageHook = [&](bool& AAccept, TMesajHookType, const QString& text, int&) {
        AAccept = true;
        shown << text;
    };
    dir.Write("DilDosyasiCikar.txt", "");
    dir.Write("lang/Database_Ekler.lng", "Ek=Extra\r\n");
    const QString file = dir.Write("lang/db.lng", "Eski=Old\r\n");

    // A fresh run rewrites the file: Eski=Old is gone, the fields of the one window opened are
    // added, and the lines of Database_Ekler.lng come last. Boş opens no window and Başlık has no
    // handler, so opened ends at 1.
    genel.VeritabaniDilDosyasiCikarToplu(file);
    TStringList lines;
    lines.LoadFromFile(file, TTextEncoding::UTF8);
    EXPECT_EQ(lines.ToStringList(), QStringList({"CARI.KODU= ", "CARI= ", "Unvan= ", "Ek=Extra"}));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(area->subWindowList().isEmpty()) << "the window opened was closed again";
    EXPECT_FALSE(genel.VeritabaniDilIslemi);
    EXPECT_FALSE(QFileInfo::exists(genel.DilDosyasiMenuListesi()));
    EXPECT_EQ(shown, QStringList{"İşlem tamamlandı."});
    EXPECT_TRUE(genel.DilDosyasiMenuListesi().startsWith(dir.File("prefix/")));

    // An interrupted run left its list: only the commands still listed open, and the file is kept.
    dir.Write("lang/db.lng", "Eski=Old\r\n");
    dir.Write("lang/Database_Ekler.lng", "");
    // A list saved before the run makes it resume: only mnuCariKart is triggered, the existing
    // lines stay, and the emptied Ekler file adds nothing.
    TStringList rest(QStringList{"mnuCariKart"});
    rest.SaveToFile(genel.DilDosyasiMenuListesi(), TTextEncoding::UTF8);
    genel.VeritabaniDilDosyasiCikarToplu(file);
    lines.LoadFromFile(file, TTextEncoding::UTF8);
    EXPECT_EQ(lines.ToStringList(), QStringList({"Eski=Old", "CARI.KODU= ", "CARI= ", "Unvan= "}));
    EXPECT_EQ(opened, 2);
    if (oldPrefix.isEmpty())
        qunsetenv("WINEPREFIX");
    else
        qputenv("WINEPREFIX", oldPrefix);
}

TEST_F(Program, HelpOpensAtTheFormsTopic) {
    const QString log = dir.File("args.txt");
    const QString viewer =
        dir.Write("viewer.sh", QString("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(log).toUtf8());
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFile::ExeOwner);
    genel.HelpViewer = viewer;
    TStringList topics(QStringList{"QWidget=giris.htm"});
    QWidget widgetForm;
    QObject unlisted;
    // A class listed in topics opens at its page after ::/, while an object whose class is not
    // listed opens at the root of the help file.
    ASSERT_TRUE(genel.RunCHMFile("help.chm", &widgetForm, &topics));
    ASSERT_TRUE(genel.RunCHMFile("help.chm", &unlisted, &topics));
    // The viewers may not have written anything yet: a missing log counts as no lines.
    const auto linesWritten = [&] { return QFileInfo::exists(log) ? dir.Read("args.txt").count('\n') : 0; };
    // Waits up to 100 × 20 ms for both lines to appear.
    for (int i = 0; i < 100 && linesWritten() < 2; ++i)
        genel.QzDelay(20);
    // Both viewers run detached, so their lines may come in either order.
    QList<QByteArray> lines = dir.Read("args.txt").split('\n');
    // Sorting fixes the order; the empty entry comes from the newline after the last line.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (QList<QByteArray>{"", "help.chm::/", "help.chm::/giris.htm"}));
}

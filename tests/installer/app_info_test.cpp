/*
 * Exercises the installer's product table, its per-code application records and the shared
 * settings object against a temporary suite root. SuiteRoot points the suite root at a fresh
 * temporary folder for one test's lifetime and writes program files as PE files carrying a
 * ProductVersion, so a record's installed version is read from a real file. Records are shared
 * across tests (one per code), so tests that change a record's versions or self flag undo that
 * before they end.
 */
#include "foundation/core/utils_environment.h"
#include "installer/app_info.h"
#include "installer/brivan_app.h"
#include "installer/product_table.h"
#include "installer/sabitler.h"
#include "support/pe_writer.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// A suite root in a temporary folder, with program files written as small PE files.
class SuiteRoot {
public:
    SuiteRoot() { SetSuiteRootFolder(FFolder.Path()); }
    // Cleared on destruction so later tests do not resolve paths into a removed temporary folder.
    ~SuiteRoot() { SetSuiteRootFolder(QString()); }
    void Install(const QString& relative, const QString& version) const {
        // Both the PE's file version and its ProductVersion get the given text, e.g. "26.02.02"
        // reads back as "s26.02.02".
        TPeWriter(version, {{"ProductVersion", version}}).WriteTo(FFolder.File(relative));
    }
    QString File(const QString& relative) const { return FFolder.File(relative); }

private:
    TempFolder FFolder;
};

} // namespace

TEST(ProductTableTest, CodesAndInstallListFollowTheFixedOrder) {
    // The install list is a 22-code part of the 26 codes, and each of its codes must have a
    // product row.
    ASSERT_EQ(ProductCodes().size(), 26);
    EXPECT_EQ(ProductCodes().first(), "QVX");
    EXPECT_EQ(ProductCodes()[1], "PNX");
    EXPECT_EQ(ProductCodes().last().size(), 5);
    ASSERT_EQ(InstallListCodes().size(), 22);
    EXPECT_EQ(InstallListCodes()[17], "KQF");
    EXPECT_EQ(InstallListCodes().last(), "JYT");
    for (const QString& code : InstallListCodes())
        EXPECT_NE(FindProductRow(code), nullptr) << code.toStdString();
}

TEST(AppInfoTest, TextPropertiesOfTheInstallerRecord) {
    SuiteRoot root;
    TAppInfoRef qvx = TAppInfo::News("QVX");
    ASSERT_TRUE(qvx);
    // The suite digit 9 follows the three-letter code, and AppFolder and SetupFile resolve below
    // the suite root.
    EXPECT_EQ(qvx->Code(), "QVX9");
    EXPECT_EQ(qvx->NameFull(), "Korventa Brivan Installer");
    EXPECT_EQ(qvx->VersionApp(), "Brivan Installer s26.02.03");
    EXPECT_EQ(qvx->SetupName(), "qvxsetup.exe");
    EXPECT_EQ(qvx->AppFolder(), root.File("Installer/"));
    EXPECT_EQ(qvx->SetupFile(), root.File("Setup/qvxsetup.exe"));
    EXPECT_EQ(TAppInfo::News("XYZ"), nullptr);
    // News hands back the existing record for a known code and nullptr for an unknown one.
    EXPECT_EQ(TAppInfo::News("QVX"), qvx); // one record per code
}

TEST(AppInfoTest, FindSetupAndFindExeDropTheSuiteDigit) {
    TAppInfoList& global = TAppInfoList::Global();
    TAppInfoRef qvx = global.AddOrGet("QVX");
    TAppInfoRef mhs = global.AddOrGet("MHS");
    // A setup name matches with or without the suite digit, in any case and after a folder path,
    // but another digit (8) matches nothing.
    EXPECT_EQ(global.FindSetup("qvx9setup.exe"), qvx);
    EXPECT_EQ(global.FindSetup("C:\\Setup\\QVXsetup.exe"), qvx);
    EXPECT_EQ(global.FindSetup("qvx8setup.exe"), nullptr);
    EXPECT_EQ(global.FindExe("C:\\Korventa\\Muhasebe\\MUHASEBE9.EXE"), mhs);
}

TEST(AppInfoTest, AddVersionsKeepsNewestFirstWithoutDuplicates) {
    TAppInfoRef stk = TAppInfo::News("STK");
    stk->AllVersions.clear();
    // Versions added out of order end newest first; the repeated 26.02.02 keeps one entry, and
    // that entry holds the non-empty URL "u2".
    stk->AddVersions("26.02.03", "u3");
    stk->AddVersions("26.02.01", "u1");
    stk->AddVersions("26.02.02", "");
    stk->AddVersions("26.02.02", "u2");
    ASSERT_EQ(stk->AllVersions.size(), 3u);
    EXPECT_EQ(stk->AllVersions[0]->ToText(), "s26.02.03");
    EXPECT_EQ(stk->AllVersions[1]->ToText(), "s26.02.02");
    EXPECT_EQ(stk->AllVersions[1]->FURL, "u2");
    EXPECT_EQ(stk->AllVersions[2]->ToText(), "s26.02.01");
    EXPECT_EQ(stk->vMax().ToText(), "s26.02.03");
    stk->AllVersions.clear();
}

TEST(AppInfoTest, InstalledVersionComesFromTheProgramFile) {
    SuiteRoot root;
    TAppInfoRef ftr = TAppInfo::News("FTR");
    // Without the program file Refresh fails and the record counts as not installed.
    EXPECT_FALSE(ftr->Refresh());
    EXPECT_FALSE(ftr->IsInstall());
    root.Install("Fatura/fatura.exe", "26.02.02");
    EXPECT_TRUE(ftr->Refresh());
    EXPECT_EQ(ftr->vInstalled().ToText(), "s26.02.02");
    // 26.02.02 installed gives CheckVersiyon 1 and IsUsable 0; after a downgrade to 26.01.09,
    // below vMin 26.02.01, both give -1.
    EXPECT_EQ(ftr->CheckVersiyon(), 1);
    EXPECT_EQ(ftr->IsUsable(), 0);
    root.Install("Fatura/fatura.exe", "26.01.09");
    EXPECT_EQ(ftr->CheckVersiyon(), -1);
    EXPECT_EQ(ftr->IsUsable(), -1);
    EXPECT_EQ(ftr->vMin().ToText(), "s26.02.01");
    TVersiyonRec newer;
    newer.Parse("27.01.01");
    // Measured against 27.01.01 instead of the record's own versions, IsUsable gives 1 and
    // CheckVersiyon -2.
    EXPECT_EQ(ftr->IsUsable(&newer), 1);
    EXPECT_EQ(ftr->CheckVersiyon(&newer), -2);
}

TEST(AppInfoTest, SelfRecordReportsItsReleaseAsInstalled) {
    SuiteRoot root;
    TAppInfoRef qvx = TAppInfo::News("QVX");
    // A self record needs no file in the suite root: it reports the installer's release and the
    // running program's base name.
    qvx->SetIsSelf(true);
    EXPECT_EQ(qvx->vInstalled().ToText(), "s26.02.03");
    EXPECT_TRUE(qvx->IsInstall());
    EXPECT_EQ(qvx->_ExeName(), SelfExeBaseName());
    qvx->SetIsSelf(false);
}

TEST(BrivanAppTest, BuildCheckComparesTheThreePartNumber) {
    SuiteRoot root;
    TAppInfoRef qvx = TAppInfo::News("QVX");
    const struct {
        const char* version;
        bool starts;
    } cases[] = {{"26.02.03", true}, {"26.02.03.7", true}, {"26.02.04", false},
                 {"26.02.02", false}, {"26.2.3", false},    {"", false}};
    for (const auto& c : cases) {
        const QString exe = root.File(QStringLiteral("trelk9-%1.exe").arg(c.version));
        TPeWriter(QString("1.0.0.0"), {{"ProductVersion", c.version}}).WriteTo(exe);
        EXPECT_EQ(TBrivanApp::BuildMatches(*qvx, exe), c.starts) << c.version;
    }
}

TEST(BrivanAppTest, TitleIsTheApplicationsAndNoSuffixOfEveryWindowTitle) {
    // Qt's platform plugins append a display name, once one is set, to every window title.
    TBrivanApp app(QStringLiteral("QVX"), 9);
    EXPECT_EQ(TUtils::ApplicationTitle(), "Korventa Brivan Installer");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST(SabitlerTest, IndexedPropertiesAndReplacement) {
    TSabitler& first = TSabitler::Create("QVX", "v26.02.03 (Beta)", 9);
    EXPECT_EQ(TUtils::BrivanVersion(), 9); // what TQzGenelCmp::GetBrivanVersion reads
    EXPECT_EQ(first.AppKodFull(), "QVX9");
    // "v26.02.03 (Beta)" becomes 260203, two digits per part.
    EXPECT_EQ(first.VersiyonInt(), 260203);
    first.Versiyon = "1.0";
    EXPECT_EQ(first.VersiyonInt(), 260203); // computed once and kept
    // A second Create replaces the first as what Sabitler() returns; with digit 0 no digit follows
    // the code.
    TSabitler& second = TSabitler::Create("QVX", "", 0);
    EXPECT_EQ(second.AppKodFull(), "QVX");
    EXPECT_EQ(&Sabitler(), &second);
    EXPECT_TRUE(Sabitler().FolderTemp().endsWith("/TEMP/"));
}

/*
 * Tests the skin manager: its settings file, named after the computer, in the folder given by
 * SetIniDizini; defaults when the file or keys are missing; the order keys are saved in; and
 * applying skins as the Fusion style with a hue- and saturation-shifted palette. It also tests
 * collecting skin names from a folder and the settings dialog opened by Customize. The fixture's
 * presenter answers every message box with Ok and records its text. Other dialogs go to the test's
 * Answer callback, which acts on the widgets and returns the dialog's result.
 */
#include "foundation/widgets/message_presenter.h"
#include "support/temp_folder.h"
#include "ui/skin/qz_skin_setting.h"
#include "ui/skin/s_skin_manager_qz.h"
#include "ui_test_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {
struct TSkinDialogPresenter : IMessagePresenter {
    std::function<int(QDialog&)> Answer;
    QStringList Messages;
    int Execute(QDialog& Dialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) {
            Messages << box->text();
            return QMessageBox::Ok;
        }
        // With no Answer set, any dialog other than a message box is rejected.
        return Answer ? Answer(Dialog) : QDialog::Rejected;
    }
};

struct Skins : ::testing::Test {
    TempFolder folder;
    TSkinDialogPresenter presenter;
    TsSkinManagerQZ manager;
    void SetUp() override {
        SetMessagePresenter(&presenter);
        // Setting the folder points the manager at a file in the temporary folder, and tests below
        // rely on it loading that file there.
        manager.SetIniDizini(folder.Path());
    }
    void TearDown() override {
        // Switching off restores the application's style and palette and clears the active
        // manager, so each test starts unskinned.
        manager.SetActive(false);
        SetMessagePresenter(nullptr);
    }
    QString File() const { return folder.Path() + "/Skin_" + QSysInfo::machineHostName() + ".ini"; }
    QByteArray Bytes() const {
        QFile f(File());
        // Empty when the file does not exist, which the tests use to assert that nothing was
        // saved.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
} // namespace

TEST_F(Skins, FileNamedAfterTheComputer) {
    // With a forward-slash folder the name is joined with "/", while the backslash folder below
    // gives a backslash join.
    EXPECT_EQ(manager.GetFileName(), folder.Path() + "/Skin_" + QSysInfo::machineHostName() + ".ini");
    manager.SetIniDizini("C:\\Korventa\\Ini");
    EXPECT_EQ(manager.GetFileName(), "C:\\Korventa\\Ini\\Skin_" + QSysInfo::machineHostName() + ".ini");
    // Restore the temporary folder so that TearDown and any later saves stay inside it.
    manager.SetIniDizini(folder.Path());
}

TEST_F(Skins, MissingFileGivesTheDefaults) {
    EXPECT_FALSE(manager.Active());
    EXPECT_EQ(manager.SkinDirectory(), "C:\\Korventa\\SKINS");
    EXPECT_EQ(manager.SkinName(), "Topaz (internal)");
    TsSkinManagerQZ onByDefault;
    // DefaultActive must be set before SetIniDizini, because that call loads the missing file and
    // takes the default from it.
    onByDefault.DefaultActive = true;
    onByDefault.SetIniDizini(folder.Path());
    EXPECT_TRUE(onByDefault.Active());
    onByDefault.SetActive(false);
}

TEST_F(Skins, SettingsRoundTripInTheirKeyOrder) {
    TsSkinManagerQZ::TSettings s;
    s.Active = true;
    s.Name = "Gece (internal)";
    s.Hue = 120;
    s.Saturation = -40;
    s.SkinDir = folder.Path() + "/temalar";
    s.WindowAnimation = false;
    s.ExtendedBorders = true;
    // AyarKaydet writes a single [SKIN] section with keys in a fixed order, CRLF line ends and
    // booleans as 1 or 0.
    manager.AyarKaydet(s);
    EXPECT_EQ(
        Bytes(),
        QByteArray("[SKIN]\r\nACTIVE=1\r\nNAME=Gece (internal)\r\nHUE=120\r\nSATURATION=-40\r\nSKINDIR=") +
            s.SkinDir.toUtf8() + "\r\nWINDOWANIMATION=0\r\nEXTENDEDBORDERS=1\r\n");

    // A fresh manager loads the file when its folder is set, with no explicit load call.
    TsSkinManagerQZ loaded;
    loaded.SetIniDizini(folder.Path());
    EXPECT_TRUE(loaded.Active());
    EXPECT_EQ(loaded.SkinName(), "Gece (internal)");
    EXPECT_EQ(loaded.HueOffset(), 120);
    EXPECT_EQ(loaded.Saturation(), -40);
    EXPECT_EQ(loaded.SkinDirectory(), s.SkinDir);
    EXPECT_TRUE(loaded.ExtendedBorders);
    // WINDOWANIMATION=0 turns the animation flags off, and DialogHide is one of them.
    EXPECT_FALSE(loaded.AnimEffects.DialogHide);
    loaded.SetActive(false);
}

TEST_F(Skins, MissingKeysTakeTheirDefaults) {
    QFile f(File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[SKIN]\r\nHUE=30\r\nWINDOWANIMATION=1\r\n");
    f.close();
    // Only HUE and WINDOWANIMATION are present, so every other value must fall back to its
    // default.
    manager.AyarYukle();
    EXPECT_FALSE(manager.Active());
    EXPECT_EQ(manager.SkinName(), "Topaz (internal)");
    EXPECT_EQ(manager.SkinDirectory(), "C:\\Korventa\\SKINS");
    EXPECT_EQ(manager.HueOffset(), 30);
    EXPECT_EQ(manager.Saturation(), 0);
    EXPECT_TRUE(manager.AnimEffects.FormShow && manager.AnimEffects.FormHide &&
                manager.AnimEffects.DialogShow && manager.AnimEffects.DialogHide);
}

TEST_F(Skins, SkinningIsTheFusionStyleWithAShiftedPalette) {
    const QPalette before = QApplication::palette();
    manager.SetSkinName("Topaz (internal)");
    manager.SetActive(true);
    EXPECT_EQ(TsSkinManager::ActiveManager(), &manager);
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    manager.SetHueOffset(180);
    const QColor turned = QApplication::palette().color(QPalette::Highlight);
    // For example, a highlight hue of 210 turned by 180 gives (210 + 180) % 360 = 30.
    EXPECT_EQ(turned.hslHue(), (highlight.hslHue() + 180) % 360);
    manager.SetSaturation(-100);
    // A saturation of -100 removes all colour from the highlight.
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight).hslSaturation(), 0);
    manager.SetActive(false);
    EXPECT_EQ(TsSkinManager::ActiveManager(), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), before.color(QPalette::Highlight));
}

TEST_F(Skins, SkinFolderContributesNames) {
    QDir(folder.Path()).mkpath("temalar/Okyanus");
    QFile(folder.Path() + "/temalar/Kum.asz").open(QIODevice::WriteOnly);
    QFile(folder.Path() + "/temalar/notlar.txt").open(QIODevice::WriteOnly);
    manager.SetSkinDirectory(folder.Path() + "/temalar");
    // The subfolder Okyanus and the .asz file Kum add names, the .txt file does not, and folder
    // names follow the internal ones.
    EXPECT_EQ(manager.GetSkinNames(), TsSkinManager::InternalSkinNames() + QStringList({"Kum", "Okyanus"}));
}

TEST_F(Skins, DialogSavesWithTamamAndEscapeLeavesWithoutSaving) {
    // The manager is active here but nothing is stored, so cancelling below must bring back the
    // stored defaults, which are inactive.
    manager.SetActive(true);
    presenter.Answer = [&](QDialog& d) {
        auto& w = static_cast<TQzSkinSettingF&>(d);
        EXPECT_EQ(w.ComboTEMA->currentText(), "Topaz (internal)");
        EXPECT_TRUE(w.CheckTema->isChecked());
        // Dragging changes nothing until the bar is let go.
        w.sTrackBar1->setSliderDown(true);
        w.sTrackBar1->setValue(90);
        EXPECT_EQ(manager.HueOffset(), 0);
        w.sTrackBar1->setSliderDown(false);
        emit w.sTrackBar1->sliderReleased();
        EXPECT_EQ(manager.HueOffset(), 90);
        EXPECT_EQ(w.sLabel1->text(), "90");
        w.reject(); // Escape
        return w.result();
    };
    manager.Customize();
    // Escape writes no file and restores the stored settings: hue 0 and inactive, even though the
    // manager was switched on before Customize.
    EXPECT_TRUE(Bytes().isEmpty());
    EXPECT_EQ(manager.HueOffset(), 0); // the stored settings are back
    EXPECT_FALSE(manager.Active());

    presenter.Answer = [&](QDialog& d) {
        auto& w = static_cast<TQzSkinSettingF&>(d);
        // The checkbox starts unchecked, as the manager is inactive again, and clicking it turns
        // skinning on at once, before any save.
        w.CheckTema->click();
        EXPECT_TRUE(manager.Active()); // live
        w.sTrackBar2->setValue(25);
        w.CheckAnimation->click();
        w.sBitBtn1->click();
        return w.result();
    };
    manager.Customize();
    const QByteArray saved = Bytes();
    // The first combo entry is "Gece (internal)", as the saved NAME below shows.
    EXPECT_TRUE(saved.contains("ACTIVE=1\r\nNAME=Topaz (internal)\r\nHUE=0\r\nSATURATION=25\r\n"));
    EXPECT_TRUE(saved.contains("WINDOWANIMATION=1\r\nEXTENDEDBORDERS=0\r\n"));
}

TEST_F(Skins, SavingWithoutAChosenSkinSaysSoAndStaysOpen) {
    manager.SetSkinName("Kayıp Tema");
    presenter.Answer = [&](QDialog& d) {
        auto& w = static_cast<TQzSkinSettingF&>(d);
        // The name is not in the list, so nothing is selected in the combo.
        EXPECT_EQ(w.ComboTEMA->currentIndex(), -1);
        w.sBitBtn1->click();
        // Saving with no skin chosen shows a message and leaves the dialog open with result 0.
        EXPECT_EQ(w.result(), 0);
        EXPECT_FALSE(presenter.Messages.isEmpty());
        w.ComboTEMA->setCurrentIndex(0);
        w.sBitBtn1->click();
        return w.result();
    };
    manager.Customize();
    EXPECT_EQ(presenter.Messages, QStringList({"Lütfen listeden bir tema seçiniz."}));
    EXPECT_TRUE(Bytes().contains("NAME=Gece (internal)"));
}

TEST_F(Skins, TheManagerIsTheFoundationsSkinManager) {
    // The global skin manager is the fixture's manager.
    EXPECT_EQ(TUiServices::SkinManager(), &manager);
    bool shown = false;
    presenter.Answer = [&](QDialog& d) {
        shown = dynamic_cast<TQzSkinSettingF*>(&d) != nullptr;
        // Returning 0 rejects the dialog, so nothing is saved.
        return 0;
    };
    TUiServices::SkinManager()->Customize();
    EXPECT_TRUE(shown);
}

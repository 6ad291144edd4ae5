/*
 * Tests the non-visual side of TQzGenelCmp: its global instance pointer, copying settings between
 * instances, queued calls, error logging with secret masking, a delay that keeps pumping events,
 * and enlarging the active message box for touch screens. Several tests depend on the Qt event
 * loop, because work handed to PostMethodCall, PostSkinCustomize or PostTouchScreen runs only once
 * events are processed. The log tests point ProgramFolder at a temporary folder, so Error.Log is
 * written under Settings/Ini and the user's name.
 */
#include "foundation/core/utils_log.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/ui_services.h"
#include "platform/codepage.h"
#include "support/secret_forms.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>

TEST(GenelCore, FirstInstanceStaysTheGlobalOne) {
    // The test starts from a null pointer, so no earlier test may leave an instance alive.
    ASSERT_EQ(GlobalQzGenel, nullptr);
    {
        TQzGenelCmp first;
        TQzGenelCmp second;
        // The first instance built claims GlobalQzGenel and the second leaves it alone; when both
        // go out of scope the pointer is null again.
        EXPECT_EQ(GlobalQzGenel, &first);
        // Defaults: SoruSor and Yetki_SQLLikeYY start on, and TouchScreen starts off.
        EXPECT_TRUE(first.SoruSor);
        EXPECT_TRUE(first.Yetki_SQLLikeYY);
        EXPECT_FALSE(first.TouchScreen);
    }
    EXPECT_EQ(GlobalQzGenel, nullptr);
}

TEST(GenelCore, AssignCopiesSettingsButNotServerFieldsOrRights) {
    TQzGenelCmp source, target;
    source.DBUserName = "SYSDBA";
    source.DBPassword = "secret";
    source.DatabaseType = TDatabaseType::dbtSQLServer;
    source.SetDBIsUnicode(true);
    source.LoginUserName = "ali";
    source.Yetkili = true;
    source.ProgramSurum = 42;
    source.DBInstance = "SQLEXPRESS";
    source.Server_IP = "10.0.0.1";
    source.Yetki_KaydDegs = true;
    target.DBInstance = "keep";
    // GlobalDBIsUnicode is reset first, so the check after Assign can show that Assign did not go
    // through SetDBIsUnicode.
    GlobalDBIsUnicode = false;
    target.Assign(source);
    EXPECT_EQ(target.DBUserName, "SYSDBA");
    EXPECT_EQ(target.DBPassword, "secret");
    EXPECT_EQ(target.DatabaseType, TDatabaseType::dbtSQLServer);
    EXPECT_TRUE(target.DBIsUnicode());
    EXPECT_FALSE(GlobalDBIsUnicode); // the field only, not the setter
    EXPECT_EQ(target.LoginUserName, "ali");
    EXPECT_TRUE(target.YetkilimiFunc());
    EXPECT_EQ(target.ProgramSurum, 42);
    // Server fields are not copied: DBInstance keeps the target's own value and Server_IP stays
    // empty. The right Yetki_KaydDegs also stays off, while Yetkili carries over.
    EXPECT_EQ(target.DBInstance, "keep");
    EXPECT_EQ(target.Server_IP, "");
    EXPECT_FALSE(target.Yetki_KaydDegs);
}

TEST(GenelCore, QueuedCallsRunLaterWithTheirSender) {
    TQzGenelCmp genel;
    TObject other;
    std::vector<TObject*> senders;
    const TNotifyEvent record = [&](TObject* sender) { senders.push_back(sender); };
    // Without a sender the call reports the component itself; with one it passes that object.
    // Calls run in posting order.
    genel.PostMethodCall(record);
    genel.PostMethodCall(record, &other);
    EXPECT_TRUE(senders.empty()); // queued, not called in place
    QCoreApplication::processEvents();
    EXPECT_EQ(senders, (std::vector<TObject*>{&genel, &other}));
}

TEST(GenelCore, SkinCustomizeRunsThroughTheHiddenWindow) {
    struct TSkin : ISkinManager {
        int calls = 0;
        void Customize() override { ++calls; }
    } skin;
    TQzGenelCmp genel;
    // Customize is posted rather than called, and runs once after one pass of event processing.
    genel.PostSkinCustomize(&skin);
    QCoreApplication::processEvents();
    EXPECT_EQ(skin.calls, 1);
}

TEST(GenelCore, AddErrorAppendsDatedAnsiLines) {
    TempFolder dir;
    TQzGenelCmp genel;
    genel.ProgramFolder = dir.Path();
    genel.LoginUserName = "ali";
    genel.AddError("ilk hata");
    genel.AddError("şimdi");
    const QByteArray log = dir.Read("Settings/Ini/ali/Error.Log");
    const QList<QByteArray> lines = log.split('\n');
    // Each line ends in CR LF, so splitting on LF gives two lines plus an empty remainder, three
    // parts in all.
    ASSERT_EQ(lines.size(), 3) << log.toStdString();
    // Each line starts with two-digit, two-digit and four-digit date parts and an hour:minute
    // time, then a spaced colon and the message.
    EXPECT_TRUE(
        QRegularExpression(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d : ilk hata\r$)").match(lines[0]).hasMatch());
    // The non-ASCII letter of şimdi is written as a single byte, which shows the file is not
    // UTF-8.
    EXPECT_TRUE(lines[1].endsWith(" : \xFEimdi\r"));
}

// Both writers of Error.Log (the library's and TUtils') mask every form of the table; prose stays.
TEST(GenelCore, ErrorLogWritersMaskEverySecretForm) {
    // Every form goes into both logs. Each log must lack SecretMarker, yet after conversion back
    // from ANSI must still contain every readable form.
    TempFolder dir;
    TQzGenelCmp genel;
    genel.ProgramFolder = dir.Path();
    genel.LoginUserName = "ali";
    TUtils::SetErrorLogFile(dir.File("utils/Error.Log"));
    // Resets TUtils' log file when the test leaves scope, so later tests do not write into the
    // temporary folder.
    const auto restore = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    const QStringList forms = SecretForms() + ReadableForms();
    for (const QString& form : forms) {
        genel.AddError(form);
        TUtils::LogError(form);
    }
    for (const QString& log : {"Settings/Ini/ali/Error.Log", "utils/Error.Log"}) {
        const QByteArray text = dir.Read(log);
        EXPECT_FALSE(text.contains(SecretMarker)) << text.toStdString();
        for (const QString& readable : ReadableForms())
            EXPECT_TRUE(AnsiToUnicode(text).contains(readable))
                << log.toStdString() << readable.toStdString();
    }
}

TEST(GenelCore, AddErrorNeverRaises) {
    TempFolder dir;
    TQzGenelCmp genel;
    genel.ProgramFolder = dir.Write("file", "x"); // the settings folder cannot be made under a file
    // AddError absorbs the failure to create its folder.
    EXPECT_NO_THROW(genel.AddError("x"));
}

TEST(GenelCore, QzDelayKeepsTheGuiAlive) {
    TQzGenelCmp genel;
    bool ran = false;
    genel.PostMethodCall([&](TObject*) { ran = true; });
    QElapsedTimer timer;
    timer.start();
    // QzDelay processes events while it waits, so the posted call has run by the time at least 60
    // ms have passed.
    genel.QzDelay(60);
    EXPECT_GE(timer.elapsed(), 60);
    EXPECT_TRUE(ran);
    timer.restart();
    // A negative delay returns at once.
    genel.QzDelay(-5);
    EXPECT_LT(timer.elapsed(), 50);
}

TEST(GenelCore, QzDelayOfZeroWaitsForTheNextEventOnce) {
    TQzGenelCmp genel;
    // Events left over from start-up would end the wait early on a busy machine.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    bool fired = false;
    QTimer::singleShot(200, [&] { fired = true; });
    QElapsedTimer timer;
    timer.start();
    // A zero delay waits for the next event, here the 200 ms timer, so between 150 and 1000 ms
    // pass.
    genel.QzDelay(0);
    EXPECT_TRUE(fired);
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(GenelCore, TouchScreenEnlargesTheActiveBoxAndItsButtons) {
    TQzGenelCmp genel;
    QMessageBox box(QMessageBox::Question, "t", "text", QMessageBox::Yes | QMessageBox::No);
    box.show();
    // The box is made the active window, since it is the active box that gets enlarged.
    QApplication::setActiveWindow(&box);
    QCoreApplication::processEvents();
    const QRect before = box.geometry();
    const int yesHeight = box.button(QMessageBox::Yes)->height();

    genel.TouchScreenEnlarge(); // switched off: nothing changes
    EXPECT_EQ(box.geometry(), before);

    genel.TouchScreen = true;
    // The enlargement is posted. After processing, the box is 50 pixels taller and 25 higher, so
    // it stays centred vertically; it keeps its width, and both buttons' minimum heights grow by
    // at least 50.
    genel.PostTouchScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.geometry().top(), before.top() - 25);
    EXPECT_EQ(box.geometry().height(), before.height() + 50);
    EXPECT_EQ(box.geometry().width(), before.width());
    EXPECT_GE(box.button(QMessageBox::Yes)->minimumHeight(), yesHeight + 50);
    EXPECT_GE(box.button(QMessageBox::No)->minimumHeight(), yesHeight + 50);
}

TEST(GenelCore, TouchScreenWithoutABoxDoesNothing) {
    TQzGenelCmp genel;
    genel.TouchScreen = true;
    // With no active message box the call raises nothing.
    EXPECT_NO_THROW(genel.TouchScreenEnlarge());
}

/*
 * Checks how the installer's app list learns the newest versions, from a control panel serving
 * setupfiles.json through a local peer process and from the web service's version list.
 * Control-panel bodies that are not a JSON object make LoadKPVersiyon return false and are logged
 * with secrets masked. Object members become app codes in document order, and each load replaces
 * earlier offers in the global list. The web load fills vWeb once per run, behind a flag the test
 * clears before and after.
 */
#include "foundation/core/utils_log.h"
#include "installer/app_info.h"
#include "platform/codepage.h"
#include "platform/safe_call.h"
#include "support/peer_process.h"
#include "support/secret_forms.h"
#include "support/temp_folder.h"
#include "web_service_peer.h"

#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// The control-panel stand-in serving one setupfiles.json body.
class ControlPanel {
public:
    explicit ControlPanel(const QByteArray& body) {
        // The body is written before the peer starts, so its first request already finds the file.
        Serve(body);
        FPeer = std::make_unique<PeerProcess>(
            QStringList{QStringLiteral("panel"), QStringLiteral("--root"), FFiles.Path()});
    }
    // What the next request gets.
    void Serve(const QByteArray& body) { FFiles.Write(QStringLiteral("setupfiles.json"), body); }
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPeer->Port()); }

private:
    // Declared before FPeer, so the folder is destroyed only after the peer process serving from
    // it.
    TempFolder FFiles;
    std::unique_ptr<PeerProcess> FPeer;
};

// Keeps list order, so comparisons also check the order of the records.
QStringList Codes(const TAppInfoList& list) {
    QStringList codes;
    for (const TAppInfoRef& record : list.List)
        codes << record->_Code();
    return codes;
}

} // namespace

TEST(LatestVersionsTest, ControlPanelBodiesThatAreNoObjectGiveFalse) {
    // An error handler that ignores messages keeps the failed loads quiet. It is cleared at the
    // end.
    SetApplicationErrorHandler([](const QString&) {});
    TempFolder logFolder;
    TUtils::SetErrorLogFile(logFolder.File("Error.Log"));
    const auto restoreLog = qScopeGuard([] { TUtils::SetErrorLogFile(QString()); });
    for (const char* body : {"[]", "<html><body>Hata</body></html>", "", "{broken"}) {
        // Removed for each body, so the check sees only this body's log entry.
        QFile::remove(logFolder.File("Error.Log"));
        ControlPanel panel(body);
        TAppInfoList list;
        EXPECT_FALSE(list.LoadKPVersiyon(panel.Address())) << body;
        EXPECT_TRUE(list.List.empty());
        // What the server answered instead is for the error log.
        QFile log(logFolder.File("Error.Log"));
        const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        // The empty body is checked only for the false result, since there is no answer text to
        // find.
        if (*body) {
            EXPECT_TRUE(logged.contains(
                panel.Address() + "/setupfiles.json is not a JSON object; the server answered: " + body))
                << logged.toStdString();
        }
    }
    TAppInfoList list;
    // A refused connection also gives false, with an empty list.
    EXPECT_FALSE(list.LoadKPVersiyon(QStringLiteral("http://127.0.0.1:9"))); // nobody listens
    SetApplicationErrorHandler(nullptr);
}

// What a control panel answered instead of its list goes to the error log with its secrets masked, each
// form of the table on a page of its own.
TEST(LatestVersionsTest, ControlPanelAnswersReachTheLogMasked) {
    SetApplicationErrorHandler([](const QString&) {});
    TempFolder logFolder;
    TUtils::SetErrorLogFile(logFolder.File("Error.Log"));
    const auto restore = qScopeGuard([] {
        TUtils::SetErrorLogFile(QString());
        SetApplicationErrorHandler(nullptr);
    });
    ControlPanel panel("");
    const QStringList forms = SecretForms() + ReadableForms();
    for (const QString& form : forms) {
        panel.Serve(("<html><body><pre>Hata\n" + form + "\n</pre></body></html>").toUtf8());
        TAppInfoList list;
        EXPECT_FALSE(list.LoadKPVersiyon(panel.Address())) << form.toStdString();
    }
    const QString logged = AnsiToUnicode(logFolder.Read("Error.Log")); // the log is in the ANSI code page
    // One log entry for each answer, so no form is lost or logged twice.
    EXPECT_EQ(logged.count("is not a JSON object"), forms.size());
    EXPECT_FALSE(logged.contains(SecretMarker)) << logged.toStdString();
    for (const QString& text : ReadableForms())
        EXPECT_TRUE(logged.contains(text)) << text.toStdString();
}

TEST(LatestVersionsTest, ControlPanelMembersFollowDocumentOrderAndReplaceEarlierOffers) {
    // Members resolve only to records of the global list, so it is filled first.
    TAppInfoList::Global().AddAll(); // members find only records that exist
    {
        ControlPanel panel(R"({"stk9setup": "26.02.01", "mhs9setup": "26.02.03", "nosuch9setup": "1.00.00",
                              "../../brd9setup": "26.02.02", "..": "1.00.00"})");
        TAppInfoList list;
        ASSERT_TRUE(list.LoadKPVersiyon(panel.Address()));
        // "nosuch9setup" names no record and ".." is dropped. "../../brd9setup" still yields BRD,
        // with its URL directly under the panel address.
        EXPECT_EQ(Codes(list), (QStringList{"STK", "MHS", "BRD"}));
        const TAppInfoRef mhs = TAppInfoList::Global().Find("MHS");
        EXPECT_EQ(mhs->vKpSetup().ToText(), "s26.02.03");
        EXPECT_EQ(mhs->vKpSetup().FURL, panel.Address() + "/mhs9setup.exe");
        EXPECT_EQ(TAppInfoList::Global().Find("BRD")->vKpSetup().FURL, panel.Address() + "/brd9setup.exe");
    }
    ControlPanel changed("{}");
    TAppInfoList list;
    EXPECT_TRUE(list.LoadKPVersiyon(changed.Address()));
    EXPECT_TRUE(list.List.empty());
    // A later empty object clears the earlier offer, so MHS goes back to version 0.
    EXPECT_EQ(TAppInfoList::Global().Find("MHS")->vKpSetup().FVersiyonInt, 0u); // no stale offer
}

TEST(LatestVersionsTest, WebVersionListFillsTheWebVersionsOnce) {
    WebServicePeer service(
        R"([{"PROG_KODU": "MHS", "VERSIYON": "26.02.05", "DOWNLOAD_URL": "https://x/mhs.zip"},
                               {"PROG_KODU": "ZZZ", "VERSIYON": "1.00.00", "DOWNLOAD_URL": "https://x/z.zip"},
                               {"PROG_KODU": "STK", "VERSIYON": "26.02.04"}])");
    TAppInfoList& global = TAppInfoList::Global();
    // Cleared so the load really asks the service; once set, later loads are skipped.
    global.SetIsLoadLastVersions(false);
    service.SetFault("fail");
    EXPECT_FALSE(TAppInfoList().LoadWebLastVersiyon()); // success false leaves the flag unset
    service.SetFault("ok");
    EXPECT_TRUE(TAppInfoList().LoadWebLastVersiyon());
    EXPECT_EQ(global.Find("MHS")->vWeb().ToText(), "s26.02.05");
    EXPECT_EQ(global.Find("MHS")->vWeb().FURL, "https://x/mhs.zip");
    // A row without DOWNLOAD_URL leaves the URL empty, and the unknown code ZZZ adds no record.
    EXPECT_EQ(global.Find("STK")->vWeb().FURL, "");
    EXPECT_EQ(global.Find("ZZZ"), nullptr);
    const size_t asked = service.Requests().size();
    EXPECT_TRUE(TAppInfoList().LoadWebLastVersiyon()); // once per run
    // An unchanged request count shows that the second load sent nothing.
    EXPECT_EQ(service.Requests().size(), asked);
    // Reset so that later tests load again.
    global.SetIsLoadLastVersions(false);
}

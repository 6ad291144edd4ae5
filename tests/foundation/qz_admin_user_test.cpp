// The administrator store: registered variables, the enciphered store file (checked against the openssl
// command line and an independent Blowfish), the password check and the editor window.
#include "foundation/core/cipher_keys.h"
#include "foundation/widgets/k_admin_user_store_list.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_admin_user.h"
#include "platform/child_process.h"
#include "platform/exception.h"
#include "platform/format_settings.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// A number as the store writes it: with the format settings' decimal separator.
QString Number(const char* AText) {
    // "1.5" becomes "1,5" under a comma decimal separator, so the expected texts follow the
    // current format settings.
    return QString::fromLatin1(AText).replace('.', FormatSettings().DecimalSeparator);
}

// Settings with the given administrator entries (none: the defaults).
void UseSettings(const TempFolder& Dir, const QByteArray& AdminSection = {}) {
    // An empty file means the defaults. Otherwise the entries go under an [AdminUser] section. The
    // settings file path is global, so TearDown clears it.
    TCipherKeys::SetSettingsFile(
        Dir.Write("settings.ini", AdminSection.isEmpty() ? QByteArray() : "[AdminUser]\r\n" + AdminSection));
}

// The registered variables live in the fixture because the component reads and writes them through
// pointers, so they must outlive it.
struct AdminStore : ::testing::Test {
    TempFolder dir;
    QString mesaj = "Satir1\r\nSatir2";
    int32_t sayi = 42;
    bool gizli = true;
    long double oran = 1.5L;

    void SetUp() override { UseSettings(dir); }
    void TearDown() override { TCipherKeys::SetSettingsFile(QString()); }

    // A component with the variables registered, on the store file.
    void Register(TQzAdminUser& Admin) {
        // The file name is set before Add. Registering a variable also loads its stored value, as
        // the second Register below shows.
        Admin.SetFileName(dir.File("AdminUser.qzf"));
        Admin.Add("Mesaj", "Bir metin", &mesaj);
        Admin.Add("SAYI", "Bir sayı", &sayi);
        // The false marks gizli as not saved, so StoreText never contains it.
        Admin.Add("gizli", "Kaydedilmez", &gizli, false);
        Admin.Add("ORAN", "Bir oran", &oran);
    }
};

TEST_F(AdminStore, ValuesSurviveSaveAndLoadLineBreaksIncluded) {
    {
        TQzAdminUser admin;
        Register(admin);
        // Names are upper-cased, and the CR LF inside a value is written as "^M".
        EXPECT_EQ(admin.StoreText(), "MESAJ=Satir1^MSatir2\r\nSAYI=42\r\nORAN=" + Number("1.5"));
        // CR alone and LF alone are each stored as "^M" as well.
        mesaj = "a\rb\nc";
        sayi = -7;
        oran = 2.25L;
        gizli = false;
        admin.SaveStore();
    }
    mesaj = "x";
    sayi = 0;
    oran = 0;
    gizli = true;
    TQzAdminUser again;
    Register(again);
    EXPECT_EQ(mesaj, "a\r\nb\r\nc"); // every kind of break comes back as CR LF
    EXPECT_EQ(sayi, -7);
    EXPECT_EQ(oran, 2.25L);
    EXPECT_TRUE(gizli); // never written
    EXPECT_EQ(TQzAdminUser::DecodeStore(dir.Read("AdminUser.qzf"), TQzAdminUser::SettingStoreKey()),
              "MESAJ=a^Mb^Mc\r\nSAYI=-7\r\nORAN=" + Number("2.25"));
}

TEST_F(AdminStore, RegisteringTwiceAndEmptyStoredValuesChangeNothing) {
    TQzAdminUser admin;
    Register(admin);
    int32_t other = 5;
    // "sayi " matches SAYI despite case and the trailing space, so Add returns nullptr and the
    // count stays at 4. Renaming an item to an existing name throws.
    EXPECT_EQ(admin.Add("sayi ", "again", &other), nullptr);
    EXPECT_EQ(admin.QzStore().Count(), 4);
    EXPECT_THROW(admin.QzStore().Items(0).SetName("Sayi"), Exception);

    // A line with no value leaves the variable as the program set it.
    QFile store(dir.File("AdminUser.qzf"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // An empty or blank stored value leaves the variable as it is, while "3" is parsed into ORAN.
    store.write(TQzAdminUser::EncodeStore("MESAJ=\r\nSAYI=  \r\nORAN=3", TQzAdminUser::SettingStoreKey()));
    store.close();
    admin.LoadStore();
    EXPECT_EQ(mesaj, "Satir1\r\nSatir2");
    EXPECT_EQ(sayi, 42);
    EXPECT_EQ(oran, 3.0L);

    // Sifirla deletes the store file.
    admin.Sifirla();
    EXPECT_FALSE(QFile::exists(dir.File("AdminUser.qzf")));
}

TEST_F(AdminStore, DefaultKeyMatchesAnIndependentBlowfish) {
    // python3-cryptography: Blowfish-ECB under the 38-character key, PKCS padding, base64.
    const QString plain = "MESAJ=Satir1^MSatir2\r\nSAYI=42";
    // The default key is a fixed 38-character text. The expected ciphertext comes from a separate
    // Blowfish implementation.
    EXPECT_EQ(TQzAdminUser::SettingStoreKey(), "{5F17C3E6-8B0D-4E92-A7F5-1C06E8D39B24}");
    EXPECT_EQ(TQzAdminUser::EncodeStore(plain, TQzAdminUser::SettingStoreKey()),
              "bYe6aYH4l93uXgPJDrH0aJ3i1rjdzLVlx/rRN2FEQZ0=");
}

TEST_F(AdminStore, StoreFileDeciphersWithTheOpensslCommandLine) {
    // openssl's enc takes a Blowfish key of 16 bytes, so the key comes from the settings here.
    const QByteArray key = "0123456789ABCDEF";
    UseSettings(dir, "StoreKey=" + key + "\r\n");
    TQzAdminUser admin;
    Register(admin);
    admin.SaveStore();
    const QByteArray file = dir.Read("AdminUser.qzf");
    // The store file is base64 text ending in CR LF. It is trimmed and decoded back to the raw
    // cipher bytes for openssl.
    ASSERT_TRUE(file.endsWith("\r\n"));
    dir.Write("store.bin", QByteArray::fromBase64(file.trimmed()));
    TChildOptions options;
    options.StdoutFile = dir.File("openssl.log");
    options.MergeStderr = true;
    // The legacy provider supplies Blowfish to openssl enc. Its default PKCS padding removal must
    // yield the exact store text.
    TChildProcess openssl("openssl",
                          {"enc", "-d", "-bf-ecb", "-K", QString::fromLatin1(key.toHex()), "-provider",
                           "legacy", "-provider", "default", "-in", dir.File("store.bin"), "-out",
                           dir.File("store.txt")},
                          options);
    ASSERT_TRUE(openssl.Wait(30000));
    ASSERT_EQ(openssl.ExitCode(), 0) << dir.Read("openssl.log").constData();
    EXPECT_EQ(dir.Read("store.txt"), ("MESAJ=Satir1^MSatir2\r\nSAYI=42\r\nORAN=" + Number("1.5")).toLatin1());
}

TEST_F(AdminStore, PasswordIsComparedExactlyAndComesFromTheSettings) {
    TQzAdminUser admin;
    // Without a Password entry the built-in default applies. The comparison is exact: case,
    // trailing space and empty input all fail.
    EXPECT_TRUE(admin.PasswordMatches("kovratelp"));
    EXPECT_FALSE(admin.PasswordMatches("KOVRATELP"));
    EXPECT_FALSE(admin.PasswordMatches("kovratelp "));
    EXPECT_FALSE(admin.PasswordMatches(""));
    UseSettings(dir, "Password=Gizli-1\r\n");
    TQzAdminUser other;
    EXPECT_TRUE(other.PasswordMatches("Gizli-1"));
    EXPECT_FALSE(other.PasswordMatches("kovratelp"));
}

// Answers the password prompt with a text (letting pending events run meanwhile, as its modal loop
// would), and records the editors opened.
class TPromptAnswer : public IMessagePresenter {
public:
    // While an instance exists it is the global message presenter, and destroying it clears the
    // presenter. A later instance, such as the one in the wrong-password step, takes over.
    explicit TPromptAnswer(QString Typed) : FTyped(std::move(Typed)) { SetMessagePresenter(this); }
    ~TPromptAnswer() override { SetMessagePresenter(nullptr); }
    // Editor dialogs are recorded and rejected at once. Any other dialog is treated as the
    // password prompt, answered with the text and accepted.
    int Execute(QDialog& Dialog) override {
        if (auto* editor = dynamic_cast<TK_AdminUserStoreListF*>(&Dialog)) {
            EditorOwners << editor->Owner();
            return QDialog::Rejected;
        }
        ++Prompts;
        QCoreApplication::processEvents();
        if (auto* input = Dialog.findChild<QLineEdit*>()) {
            Masked = input->echoMode() == QLineEdit::Password;
            input->setText(FTyped);
        }
        return QDialog::Accepted;
    }
    QList<TComponent*> EditorOwners;
    int Prompts = 0;
    bool Masked = false;

private:
    QString FTyped;
};

TEST_F(AdminStore, ThePasswordOpensOnlyTheMatchingComponentsEditor) {
    // Each component reads its password when it is constructed, so first and second end up with
    // different passwords.
    UseSettings(dir, "Password=birinci\r\n");
    TQzAdminUser first;
    UseSettings(dir, "Password=ikinci\r\n");
    TQzAdminUser second;
    int logins = 0;
    second.OnLogin = [&](TObject*) { ++logins; };
    // Pending events run so that both components install their key hooks before keys are sent.
    QCoreApplication::processEvents(); // both hooks in place

    QWidget target;
    target.show();
    TPromptAnswer answer("ikinci");
    // Ctrl+Shift+Alt+B is not the login key, so no prompt appears.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(&target, &other);
    QCoreApplication::processEvents();
    EXPECT_EQ(answer.Prompts, 0);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(&target, &key);
    QCoreApplication::processEvents();
    // One prompt serves both components. Only second's password matches, so only its editor opens
    // and only its OnLogin fires.
    EXPECT_EQ(answer.Prompts, 1); // one prompt for both components
    EXPECT_TRUE(answer.Masked);
    EXPECT_EQ(answer.EditorOwners, QList<TComponent*>{&second});
    EXPECT_TRUE(second.LoggedIn());
    EXPECT_FALSE(first.LoggedIn());
    EXPECT_EQ(logins, 1);

    TPromptAnswer wrong("yanlis");
    QApplication::sendEvent(&target, &key);
    QCoreApplication::processEvents();
    // A wrong password still prompts but opens no editor.
    EXPECT_EQ(wrong.Prompts, 1);
    EXPECT_TRUE(wrong.EditorOwners.isEmpty());
}

TEST_F(AdminStore, EditorWindowPutsEditedValuesIntoTheVariables) {
    TQzAdminUser admin;
    Register(admin);
    TK_AdminUserStoreListF editor(&admin, nullptr);
    editor.show();
    QTableWidget* grid = editor.QZRXDBGrid1;
    // All four variables are shown, including the unsaved one, sorted by name.
    ASSERT_EQ(grid->rowCount(), 4);
    QStringList names;
    for (int row = 0; row < grid->rowCount(); ++row)
        names << grid->item(row, TK_AdminUserStoreListF::colName)->text();
    EXPECT_EQ(names, (QStringList{"GIZLI", "MESAJ", "ORAN", "SAYI"}));
    EXPECT_EQ(grid->item(0, TK_AdminUserStoreListF::colVarType)->text(), "Boolean");

    grid->setCurrentCell(3, TK_AdminUserStoreListF::colValue); // SAYI
    // A typed digit on an integer row opens the number editor with 0 decimals, seeded with that
    // digit.
    editor.EditValue(QChar(u'7'));
    EXPECT_EQ(editor.JvCalcEditNumber->decimals(), 0);
    EXPECT_EQ(editor.JvCalcEditNumber->value(), 7);
    editor.JvCalcEditNumber->setValue(75);
    grid->setCurrentCell(0, TK_AdminUserStoreListF::colValue); // GIZLI
    // A null character on the boolean row opens the radio choice, preset to the current value.
    editor.EditValue(QChar());
    EXPECT_TRUE(editor.RadioTrue->isChecked());
    editor.RadioFalse->click();
    // BtnTamamClick writes the edits into the variables and saves the store. GIZLI still stays out
    // of the file.
    editor.BtnTamamClick();
    EXPECT_EQ(sayi, 75);
    EXPECT_FALSE(gizli);
    EXPECT_EQ(TQzAdminUser::DecodeStore(dir.Read("AdminUser.qzf"), TQzAdminUser::SettingStoreKey()),
              "MESAJ=Satir1^MSatir2\r\nSAYI=75\r\nORAN=" + Number("1.5"));
}

} // namespace

// A script running a form end to end: a button click reads a real SQLite database through the host
// functions, walks its rows into a list shown on the form, keeps a figure in the global store, reads it
// back and writes the Script Log, driven by QTest as a user would.
#include "data/db_fixture.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "script/host/qz_global_store.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_log.h"
#include "script_host/host_support.h"
#include "support/temp_folder.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The script keeps Clicks between calls, so a click that inserts uses ID 10 + Clicks, and the
// first click writes ID 11. QuotedStr doubles the apostrophe of the typed text, so the row gets
// that text unchanged. The names are joined with ';' and followed by the stored count and the
// summed BAKIYE.
const char* const kCariScript = R"(var
  Clicks: Integer;
  {$CompFinder CariForm, Button1, TButton}
  {$CompFinder CariForm, Edit1, TEdit}
  {$CompFinder CariForm, Label1, TLabel}

procedure Button1Click(Sender: TObject);
var
  L: TStringList;
  Q: TDataSet;
  I: Integer;
  S: string;
begin
  Clicks := Clicks + 1;
  if Trim(Edit1.Text) <> '' then
    ExecSQL(DB, 'INSERT INTO CARI (ID, ADI, BAKIYE) VALUES (' + IntToStr(10 + Clicks) + ', ' +
      QuotedStr(Edit1.Text) + ', 5)');
  Q := QueryCreate(DB, 'SELECT ID FROM CARI');
  if Q = nil then
    Exit;
  Q.Free;
  L := TStringList.Create;
  try
    StringsVeriAktar(DB, 'SELECT ADI FROM CARI ORDER BY ID', L, False);
    S := '';
    for I := 0 to L.Count - 1 do
      S := S + L[I] + ';';
    GlobalStoreAdd('CariSayisi', L.Count, nil);
  finally
    L.Free;
  end;
  Label1.Caption := S + ' ' + VarToStr(GlobalStoreGetValue('CariSayisi')) + ' ' +
    VarToStr(SQLCalistir1(DB, 'SELECT SUM(BAKIYE) FROM CARI', 0));
  AddLogScr('Cari', Label1.Caption);
  Edit1.Text := '';
end;

procedure Setup;
begin
  SetEventMethod(Button1, 'OnClick', 'Button1Click');
end;
)";

TEST(ScriptForm, AClickWalksADatabaseIntoTheFormTheStoreAndTheLog) {
    // The global store outlives each test, so it is cleared before and after this one to keep
    // CariSayisi from leaking in either direction.
    QzGlobalStore::Clear();
    TempFolder temp;
    TConnection db;
    ConnectSQLite(db, temp.File("cari.sqlite"));
    RunScript(db,
              QStringLiteral("CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(40) NOT NULL, "
                             "BAKIYE NUMERIC(15,2));\n"
                             "INSERT INTO CARI (ID, ADI, BAKIYE) VALUES (1, 'Ankara', 10);\n"
                             "INSERT INTO CARI (ID, ADI, BAKIYE) VALUES (2, 'Bursa', 20.5);\n"
                             "COMMIT;\n"));

    TPsForm form;
    form.SetName("CariForm");
    form.resize(320, 160);
    auto* button = PlaceControl<TPsButton>(form, "Button1", QRect(10, 10, 100, 30));
    button->setText("Listele");
    auto* edit = PlaceControl<TPsEdit>(form, "Edit1", QRect(10, 50, 200, 30));
    auto* label = PlaceControl<TPsLabel>(form, "Label1", QRect(10, 90, 300, 30));

    TQzGenelCmp genel;
    TQzPascalScript host(&form);
    QStringList errors;
    host.OnScriptError = [&](const QString& text) { errors << text; };
    host.SetComponent(&genel, &form);
    host.AddVariableObject(QStringLiteral("DB"), QStringLiteral("TObject"), &db);
    // Compile must come before ComponentToGlobalVariable and CallProc, because Setup has to exist
    // in the compiled script before it can hook Button1's OnClick to Button1Click.
    const TCompileResult result = host.Compile(kCariScript);
    ASSERT_TRUE(result.Compile) << result.HataMsg.toStdString();
    host.ComponentToGlobalVariable(&form, "CariForm");
    host.CallProc("Setup");
    form.show();
    // Keys and clicks are sent only once the form is exposed, so QTest reaches widgets that are on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTest::keyClicks(edit, "Çorum'un");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // The first click traced: Ankara, Bursa and the typed text are joined with ';', the count is
    // 3, and the sum is 10 + 20.5 + 5 = 35.5, shown with a comma as decimal separator.
    EXPECT_EQ(label->text(), "Ankara;Bursa;Çorum'un; 3 35,5");
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(db.ExecSQLScalar("SELECT ADI FROM CARI WHERE ID = 11").toString(), "Çorum'un");
    EXPECT_EQ(QzGlobalStore::GetValue(TScriptValue::Str("CariSayisi")).ToInt(), 3);
    ASSERT_NE(TF_LogScrF::Current(), nullptr);
    // The newest log row holds the same text the label shows.
    EXPECT_EQ(TF_LogScrF::Current()->Log_M.FieldByName("LOG_MSG")->AsString(), label->text());

    // a second click with the edit empty adds nothing and walks the same rows again
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(label->text(), "Ankara;Bursa;Çorum'un; 3 35,5");
    // Clicks counts both clicks, although only the first one inserted a row.
    EXPECT_EQ(host.Engine()->GetVariable("Clicks").ToInt(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    // The log form that AddLogScr left current is deleted here, and the store is cleared, so later
    // tests start without either.
    delete TF_LogScrF::Current();
    QzGlobalStore::Clear();
}

} // namespace

// Scripts walking datasets through the stock data classes (TDataSet, TField, TFields, TParam,
// TDataSource): a form whose button walks a real SQLite query into the library grid, the members one by
// one against real SQLite and embedded Firebird files, and the errors a script meets when it keeps a
// field, a field list or a parameter past the dataset's life.
#include "data/db/data_source.h"
#include "data/db/dataset_table_model.h"
#include "data/db/query.h"
#include "data/db/qz_memory_data.h"
#include "data/db/variants.h"
#include "data/db_fixture.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "script/host/qz_global_store.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_log.h"
#include "script_host/host_support.h"
#include "support/temp_folder.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Three rows whose BAKIYE values sum to 10 + 20.5 + 4.25 = 34.75, the total the form test expects;
// row 2 has a NULL NOTU and row 3 a NULL TARIH, which the member cases read back as nulls.
const QString kCariTable = QStringLiteral(
    "CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(40) NOT NULL, BAKIYE NUMERIC(15,2), "
    "TARIH DATE, NOTU VARCHAR(40));\n"
    "INSERT INTO CARI (ID, ADI, BAKIYE, TARIH, NOTU) VALUES (1, 'Ankara', 10, '2024-02-29', 'ilk');\n"
    "INSERT INTO CARI (ID, ADI, BAKIYE, TARIH, NOTU) VALUES (2, 'Bursa', 20.5, '2024-03-01', NULL);\n"
    "INSERT INTO CARI (ID, ADI, BAKIYE, TARIH, NOTU) VALUES (3, 'Çorum', 4.25, NULL, 'son');\n"
    "COMMIT;\n");

// The click copies ADI and BAKIYE of each CARI row into Liste between DisableControls and
// EnableControls, stores the running total in the global store and logs the label text. It then
// builds two grid columns, BAKIYE at width 80 and ADI at 150, and assigns column 0 over column 1,
// so the count stays 2, column 0 keeps BAKIYE and column 1 takes width 80: " | 2 BAKIYE 80".
const char* const kFormScript = R"(var
  {$CompFinder CariForm, Button1, TButton}
  {$CompFinder CariForm, Label1, TLabel}
  {$CompFinder CariForm, Liste, TQzMemoryData}
  {$CompFinder CariForm, Grid1, TQzRxDBGrid}

procedure Button1Click(Sender: TObject);
var
  Q: TDataSet;
  Toplam: Double;
begin
  Toplam := 0;
  Q := QueryCreate(DB, 'SELECT ID, ADI, BAKIYE FROM CARI ORDER BY ID');
  try
    Liste.DisableControls;
    try
      while not Q.Eof do
      begin
        Liste.Append;
        Liste.FieldByName('ADI').AsString := Q.FieldByName('ADI').AsString;
        Liste.FieldByName('BAKIYE').AsFloat := Q.FieldByName('BAKIYE').AsFloat;
        Liste.Post;
        Toplam := Toplam + Q.FieldByName('BAKIYE').AsFloat;
        Q.Next;
      end;
    finally
      Liste.EnableControls;
    end;
    GlobalStoreAdd('CariToplam', Toplam, nil);
    Label1.Caption := IntToStr(Q.RecordCount) + ' kayıt, toplam ' +
      VarToStr(GlobalStoreGetValue('CariToplam'));
    AddLogScr('Cari', Label1.Caption);
  finally
    Q.Free;
  end;
  GridColumnsCreate(Grid1, ['BAKIYE', 'ADI'], ['Bakiye', 'Adı'], [80, 150]);
  Grid1.Columns[1] := Grid1.Columns[0];
  Label1.Caption := Label1.Caption + ' | ' + IntToStr(Grid1.Columns.Count) + ' ' +
    Grid1.Columns[0].FieldName + ' ' + IntToStr(Grid1.Columns[1].Width);
end;

procedure Setup;
begin
  SetEventMethod(Button1, 'OnClick', 'Button1Click');
end;
)";

// A host with the general component and DB bound to the connection.
struct TScriptHost {
    // AForm is both the host's form and the owner passed with the general component; AAllClasses
    // selects whether classes come from the class registry instead of the stock libraries.
    explicit TScriptHost(TConnection& ADb, TComponent* AForm = nullptr, bool AAllClasses = false)
        : Host(AForm) {
        Host.RegisterAllClass = AAllClasses;
        // Script errors are collected rather than thrown here, so each test checks Errors is empty
        // after it runs.
        Host.OnScriptError = [this](const QString& text) { Errors << text; };
        Host.SetComponent(&Genel, AForm);
        // The connection is exposed to scripts as the global DB, which every QueryCreate call in
        // the scripts takes as its first argument.
        Host.AddVariableObject(QStringLiteral("DB"), QStringLiteral("TObject"), &ADb);
    }
    void Compile(const QString& AScript) {
        // A failed compile stops only this helper, and the report carries the compiler's HataMsg
        // text.
        const TCompileResult result = Host.Compile(AScript);
        ASSERT_TRUE(result.Compile) << result.HataMsg.toStdString();
    }
    QString Call(const QString& AProc) {
        // Runs a parameterless script routine and turns its Variant result into text; a script
        // runtime error leaves this call as an EScriptRuntimeError, which the tests below catch.
        return Host.Engine()->CallProc(AProc, {}, TScriptTypeKind::Variant).ToStr();
    }
    // Genel is declared before Host, so it is built before the constructor hands its address to
    // Host.SetComponent and is destroyed after Host.
    TQzGenelCmp Genel;
    TQzPascalScript Host;
    QStringList Errors;
};

// The bool parameter is passed to TScriptHost as RegisterAllClass.
class ScriptDataForm : public ::testing::TestWithParam<bool> {};

// Builds a form with a button, a label, an in-memory dataset and a grid bound to it through a data
// source, then clicks the button and checks the label, the grid's rows, the global store and the
// script log.
TEST_P(ScriptDataForm, AClickWalksAQueryIntoTheGridTheStoreAndTheLog) {
    // The store is cleared first and again at the end, so a CariToplam left by another test cannot
    // change the value read here.
    QzGlobalStore::Clear();
    TempFolder temp;
    TConnection db;
    ConnectSQLite(db, temp.File("cari.sqlite"));
    RunScript(db, kCariTable);

    TPsForm form;
    form.SetName("CariForm");
    form.resize(400, 300);
    auto* button = PlaceControl<TPsButton>(form, "Button1", QRect(10, 10, 100, 30));
    button->setText("Listele");
    auto* label = PlaceControl<TPsLabel>(form, "Label1", QRect(120, 10, 270, 30));
    TQzMemoryData liste(&form); // an owner does not free a dataset: the test does
    liste.SetName("Liste");
    // The two fields must exist before Liste.Open; the script writes ADI as a string and BAKIYE as
    // a float, and ADI gets size 40 to match the VARCHAR(40) column it copies.
    for (auto [name, type] : {std::pair{"ADI", TFieldType::ftString}, {"BAKIYE", TFieldType::ftFloat}}) {
        TField* f = NewField(type);
        f->SetFieldName(name);
        if (type == TFieldType::ftString)
            f->SetSize(40);
        f->SetDataSet(&liste);
    }
    liste.Open();
    TDataSource source(&form);
    source.SetDataSet(&liste);
    auto* grid = new TQZRXDBGrid(&form, &form);
    grid->SetName("Grid1");
    grid->setGeometry(10, 50, 380, 240);
    grid->SetDataSource(&source);

    TScriptHost s(db, &form, GetParam());
    s.Compile(kFormScript);
    // The form is published as the global CariForm before Setup runs, so the CompFinder
    // declarations have a form to find Button1, Label1, Liste and Grid1 in.
    s.Host.ComponentToGlobalVariable(&form, "CariForm");
    // Setup attaches Button1Click to the button's OnClick; without it the click below would run no
    // script.
    s.Host.CallProc("Setup");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(s.Errors.isEmpty()) << s.Errors.join("\n").toStdString();
    // The label reads the record count 3 and the total 34,75, written with a decimal comma,
    // followed by the grid part produced by the column assignment.
    EXPECT_EQ(label->text(), "3 kayıt, toplam 34,75 | 2 BAKIYE 80");
    TDataSetTableModel* model = grid->SourceModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 3);
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r)
        shown << model->data(model->index(r, 0)).toString();
    EXPECT_EQ(shown, QStringList({"Ankara", "Bursa", "Çorum"}));
    EXPECT_DOUBLE_EQ(QzGlobalStore::GetValue(TScriptValue::Str("CariToplam")).ToFloat(), 34.75);
    ASSERT_NE(TF_LogScrF::Current(), nullptr);
    // The log holds the caption as it was at AddLogScr, before the grid suffix was appended.
    EXPECT_EQ(TF_LogScrF::Current()->Log_M.FieldByName("LOG_MSG")->AsString(), "3 kayıt, toplam 34,75");

    // The log form is deleted so that it does not outlive this test.
    delete TF_LogScrF::Current();
    QzGlobalStore::Clear();
}

// The stock libraries declare the classes, or the class registry (RegisterAllClass) from the same tables.
INSTANTIATE_TEST_SUITE_P(StockAndRegistry, ScriptDataForm, ::testing::Bool());

// The members a script reads and writes, each case a function of the script and the text it gives.
const char* const kMembersScript = R"(
function Walk: string;
var Q: TDataSet; I: Integer;
begin
  Result := '';
  Q := QueryCreate(DB, 'SELECT ID, ADI, BAKIYE, TARIH, NOTU FROM CARI ORDER BY ID');
  try
    Result := IntToStr(Q.Fields.Count) + '/' + IntToStr(Q.FieldCount) + ':';
    for I := 0 to Q.Fields.Count - 1 do
      Result := Result + Q.Fields[I].FieldName + ',';
    Q.Last;
    Result := Result + ' last=' + Q.FieldByName('ADI').AsString + ' recno=' + IntToStr(Q.RecNo);
    Q.Prior;
    Result := Result + ' prior=' + Q.Fields.FieldByName('ID').AsString;
    Q.First;
    if Q.Bof then Result := Result + ' bof';
  finally
    Q.Free;
  end;
end;

function Values: string;
var Q: TDataSet;
begin
  Q := QueryCreate(DB, 'SELECT ID, ADI, BAKIYE, TARIH, NOTU FROM CARI WHERE ID = 2');
  try
    Result := BoolToStr(VarIsNull(Q.FieldByName('NOTU').Value), True) + ' ' +
      BoolToStr(Q.FieldByName('NOTU').IsNull, True) + ' ' +
      FormatDateTime('dd.mm.yyyy', Q.FieldByName('TARIH').Value) + ' ' +
      FormatDateTime('dd.mm.yyyy', Q.FieldByName('TARIH').AsDateTime) + ' ' +
      IntToStr(Q.FieldByName('ID').AsInteger * 10) + ' ' +
      CurrToStr(Q.FieldByName('BAKIYE').AsCurrency) + ' ' +
      BoolToStr(Q.FindField('YOK') = nil, True);
  finally
    Q.Free;
  end;
end;

function States: string;
var Q: TDataSet;
begin
  Q := QueryCreate(DB, 'SELECT ID, ADI, NOTU FROM CARI ORDER BY ID');
  try
    if Q.State = dsBrowse then Result := 'browse';
    if Q.Locate('ADI', 'bursa', [loCaseInsensitive]) then
      Result := Result + ' found ' + Q.FieldByName('ID').AsString;
    Q.Edit;
    if Q.State = dsEdit then Result := Result + ' edit';
    Q['NOTU'] := 'yeni';
    Result := Result + ' ' + Q.FieldValues['NOTU'];
    Q.Post;
    Q.Append;
    if Q.State = dsInsert then Result := Result + ' insert';
    Q.Cancel;
    Q.AppendRecord([4, 'Denizli', Null]);
    Result := Result + ' ' + IntToStr(Q.RecordCount);
    Q.Close;
    if (Q.State = dsInactive) and not Q.Active then Result := Result + ' closed';
  finally
    Q.Free;
  end;
end;

function Params: string;
var Q: TQuery;
begin
  Q := TQuery(QueryCreate(DB, ''));
  try
    Q.SQL.Text := 'SELECT ADI FROM CARI WHERE ID = :ID';
    Q.ParamByName('ID').AsInteger := 3;
    Q.Open;
    Result := Q.FieldByName('ADI').AsString + ' ' + Q.ClassName;
    Q.Close;
    Q.SQL.Text := 'UPDATE CARI SET NOTU = :N WHERE ID = 1';
    Q.ParamByName('N').Value := Null;
    Q.ExecSQL;
    Result := Result + ' ' + IntToStr(Q.RowsAffected);
  finally
    Q.Free;
  end;
end;

function ThroughHelper: string;
var Q: TDataSet;
begin
  Q := QueryCreate(DB, 'SELECT ID FROM CARI');
  try
    Result := IntToStr(Helper(Q).Propertys('RecordCount').AsInteger);
  finally
    Q.Free;
  end;
end;

function SourceOf: string;
var Q: TDataSet; S: TDataSource;
begin
  Q := QueryCreate(DB, 'SELECT ADI FROM CARI ORDER BY ID');
  S := TDataSource.Create(nil);
  try
    S.DataSet := Q;
    Result := S.DataSet.FieldByName('ADI').AsString;
  finally
    S.Free;
    Q.Free;
  end;
end;
)";

// One member case: the script function to call and the exact text it must return.
struct TMembersCase {
    const char* Proc;
    const char* Expected;
};

class ScriptDataMembers : public ::testing::TestWithParam<bool> {};

// Runs six script functions against one SQLite file, then checks that their writes reached the
// file.
TEST_P(ScriptDataMembers, ScriptsReadAndWriteDatasetsThroughTheStockClasses) {
    TempFolder temp;
    TConnection db;
    ConnectSQLite(db, temp.File("cari.sqlite"));
    RunScript(db, kCariTable);
    TScriptHost s(db, nullptr, GetParam());
    s.Compile(kMembersScript);
    // Values, worked from the rows: Walk sees 5 fields, reaches Çorum at recno 3 and ID 2 one step
    // back. Values reads row 2, where NOTU is NULL, 2 * 10 = 20 and BAKIYE is 20,5. States finds
    // 'bursa' case-insensitively at ID 2, and its appended Denizli row makes 4 records. Params
    // reads Çorum for ID 3 and updates one row.
    const TMembersCase cases[] = {
        {"Walk", "5/5:ID,ADI,BAKIYE,TARIH,NOTU, last=Çorum recno=3 prior=2 bof"},
        {"Values", "True True 01.03.2024 01.03.2024 20 20,5 True"},
        {"States", "browse found 2 edit yeni insert 4 closed"},
        {"Params", "Çorum TQzAdQuery 1"},
        {"ThroughHelper", "4"},
        {"SourceOf", "Ankara"},
    };
    // The cases run in array order and share the file: ThroughHelper counts 4 only because States
    // has already appended Denizli.
    for (const TMembersCase& c : cases)
        EXPECT_EQ(s.Call(c.Proc), QString::fromUtf8(c.Expected)) << c.Proc;
    // what the script wrote went through to the file
    EXPECT_EQ(db.ExecSQLScalar("SELECT NOTU FROM CARI WHERE ID = 2").toString(), "yeni");
    // The NULL written through the N parameter in Params replaced 'ilk' on row 1.
    EXPECT_TRUE(db.ExecSQLScalar("SELECT NOTU FROM CARI WHERE ID = 1").isNull());
    EXPECT_EQ(db.ExecSQLScalar("SELECT ADI FROM CARI WHERE ID = 4").toString(), "Denizli");
    EXPECT_TRUE(s.Errors.isEmpty()) << s.Errors.join("\n").toStdString();
}

// The stock library declares the classes; the class registry (RegisterAllClass) declares them from the
// same tables, with the default property of TFields.
INSTANTIATE_TEST_SUITE_P(StockAndRegistry, ScriptDataMembers, ::testing::Bool());

// Keep frees its query but leaves the field, field list, parameter and SQL list it handed out in
// script globals; each later use must fail with an access-violation message, not read freed memory
// silently.
TEST(ScriptData, ObjectsKeptPastTheDatasetFailWithAMessage) {
    TempFolder temp;
    TConnection db;
    ConnectSQLite(db, temp.File("cari.sqlite"));
    RunScript(db, kCariTable);
    TScriptHost s(db);
    s.Compile(R"(
var F: TField; L: TFields; P: TParam; S: TStringList;
procedure Keep;
var Q: TQuery;
begin
  Q := TQuery(QueryCreate(DB, ''));
  Q.SQL.Text := 'SELECT ADI FROM CARI WHERE ID = :ID';
  S := Q.SQL;
  P := Q.ParamByName('ID');
  P.AsInteger := 1;
  Q.Open;
  F := Q.FieldByName('ADI');
  L := Q.Fields;
  Q.Free;
end;
function FieldAfterClose: string;
var Q: TDataSet; G: TField;
begin
  Q := QueryCreate(DB, 'SELECT ADI FROM CARI');
  try
    G := Q.FieldByName('ADI');
    Q.Close;
    Result := G.AsString;
  finally
    Q.Free;
  end;
end;
function UseField: string; begin Result := F.AsString; end;
function UseFields: string; begin Result := IntToStr(L.Count); end;
function UseParam: string; begin Result := P.AsString; end;
function UseSQL: string; begin Result := S.Text; end;
function Missing: string;
var Q: TDataSet;
begin
  Q := QueryCreate(DB, 'SELECT ADI FROM CARI');
  try
    Result := Q.FieldByName('YOK').AsString;
  finally
    Q.Free;
  end;
end;
function OutOfRange: string;
var Q: TDataSet;
begin
  Q := QueryCreate(DB, 'SELECT ADI FROM CARI');
  try
    Result := Q.Fields[5].AsString;
  finally
    Q.Free;
  end;
end;
)");
    // Keep must run first, since the Use functions read the globals it sets.
    s.Call("Keep");
    // FieldAfterClose is grouped here because it reads a field taken from its query before the
    // query was closed.
    for (const char* proc : {"UseField", "UseFields", "UseParam", "UseSQL", "FieldAfterClose"}) {
        try {
            s.Call(proc);
            ADD_FAILURE() << proc << " read a freed dataset";
        } catch (const EScriptRuntimeError& e) {
            EXPECT_TRUE(e.Message().contains("Access violation"))
                << proc << ": " << e.Message().toStdString();
        }
    }
    try {
        s.Call("Missing");
        ADD_FAILURE() << "a missing field was found";
    } catch (const EScriptRuntimeError& e) {
        // A missing field is reported with its name, here YOK.
        EXPECT_TRUE(e.Message().contains("YOK")) << e.Message().toStdString();
    }
    try {
        s.Call("OutOfRange");
        ADD_FAILURE() << "Fields[5] of one field was read";
    } catch (const EScriptRuntimeError& e) {
        // The query has only the ADI field, so index 5 is out of bounds and the message carries
        // the index.
        EXPECT_TRUE(e.Message().contains("List index out of bounds (5)")) << e.Message().toStdString();
    }
}

// Walks two rows of an embedded Firebird file; the first COMMIT commits the table before the
// inserts that use it.
TEST(ScriptData, AScriptWalksAnEmbeddedFirebirdDatabase) {
    TempFolder temp;
    TConnection db;
    ConnectFirebirdFile(db, temp.File("cari.fdb"), true);
    RunScript(db, QStringLiteral("CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(40), "
                                 "BAKIYE NUMERIC(15,2), TARIH DATE);\n"
                                 "COMMIT;\n"
                                 "INSERT INTO CARI VALUES (1, 'Ankara', 10, '2024-02-29');\n"
                                 "INSERT INTO CARI VALUES (2, 'İzmir', 2.5, NULL);\n"
                                 "COMMIT;\n"));
    TScriptHost s(db);
    s.Compile(R"(
function Walk: string;
var Q: TDataSet;
begin
  Result := '';
  Q := QueryCreate(DB, 'SELECT ID, ADI, BAKIYE, TARIH FROM CARI ORDER BY ID');
  try
    while not Q.Eof do
    begin
      Result := Result + Q.FieldByName('ADI').AsString + '=' + FloatToStr(Q.FieldByName('BAKIYE').AsFloat);
      if VarIsNull(Q.FieldByName('TARIH').Value) then
        Result := Result + ' -;'
      else
        Result := Result + ' ' + FormatDateTime('yyyy-mm-dd', Q.FieldByName('TARIH').Value) + ';';
      Q.Next;
    end;
  finally
    Q.Free;
  end;
end;
)");
    // BAKIYE 2.5 comes back as 2,5 with a decimal comma, and the NULL TARIH of row 2 takes the '
    // -' branch.
    EXPECT_EQ(s.Call("Walk"), "Ankara=10 2024-02-29;İzmir=2,5 -;");
}

// Decimals past a Currency reach a script as Extendeds with every digit, so that a script writing a value
// back (through a Variant or an Extended) changes no digit; past 19 digits they are refused with the field
// named. A Currency sum past the type's range is an overflow. Against embedded Firebird and SQLite (whose
// column without affinity keeps a decimal's digits).
class ScriptDecimals : public ::testing::TestWithParam<const char*> {};

// Each amount is read as a Variant, written back, then read as an Extended and written back again;
// afterwards every stored value must equal the original digit for digit, compared as BCD.
TEST_P(ScriptDecimals, ValuesWrittenBackKeepEveryDigit) {
    // Any parameter other than "Firebird" runs against SQLite.
    const bool firebird = QLatin1String(GetParam()) == QLatin1String("Firebird");
    // Only 12345678901234.56 and 0.01 fit the Currency range of ±922337203685477.5807;
    // 9999999999999999.99, for example, has sixteen integer digits and arrives as a float, which
    // gives the 5 5 5 6 6 5 pattern below.
    const char* const amounts[] = {
        "9999999999999999.99", "-9999999999999999.99", "92233720368547758.07", "12345678901234.56", "0.01",
        "1000000000000000.05"};
    TempFolder temp;
    TConnection db;
    QString schema;
    if (firebird) {
        ConnectFirebirdFile(db, temp.File("tutar.fdb"), true);
        schema =
            QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, M NUMERIC(18,2));\nCOMMIT;\n");
    } else {
        ConnectSQLite(db, temp.File("tutar.sqlite"));
        // A declared type containing BLOB gives the column no affinity in SQLite, and the amounts
        // are inserted as quoted text, so their digits are stored as written.
        schema = QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, M DECIMAL BLOB(18,2));\n");
    }
    // The IDs start at 1 and follow the order of amounts, so that the check below can find each
    // value by position.
    int id = 0;
    for (const char* a : amounts)
        schema += QStringLiteral("INSERT INTO T VALUES (%1, %2);\n")
                      .arg(++id)
                      .arg(firebird ? QString::fromLatin1(a) : QStringLiteral("'%1'").arg(QLatin1String(a)));
    RunScript(db, schema + QStringLiteral("COMMIT;\n"));
    TScriptHost s(db);
    s.Compile(R"(
function CopyBack: string;
var Q: TDataSet; M: Variant; E: Extended;
begin
  Result := '';
  Q := QueryCreate(DB, 'SELECT ID, M FROM T ORDER BY ID');
  try
    while not Q.Eof do
    begin
      M := Q.FieldByName('M').Value;
      Q.Edit;
      Q.FieldByName('M').Value := M;
      Q.Post;
      E := Q['M'];
      Q.Edit;
      Q['M'] := E;
      Q.Post;
      Result := Result + IntToStr(VarType(M)) + ' ';
      Q.Next;
    end;
  finally
    Q.Free;
  end;
end;

function PastCurrency: string;
var N: Currency; V: Variant;
begin
  N := 922337203685477.5807;
  try
    N := N + 1;
    Result := 'no error';
  except
    on E: Exception do Result := E.ClassName + ': ' + E.Message;
  end;
  V := N;
  try
    V := V + 1;
    Result := Result + ' | no error';
  except
    on E: Exception do Result := Result + ' | ' + E.ClassName + ': ' + E.Message;
  end;
end;
)");
    // Currency (6) where one holds the value, Double-kind floats (5) elsewhere.
    EXPECT_EQ(s.Call("CopyBack"), "5 5 5 6 6 5 ");
    EXPECT_TRUE(s.Errors.isEmpty()) << s.Errors.join("\n").toStdString();
    // The counter is reset so that the reads walk the same IDs the inserts used.
    id = 0;
    for (const char* a : amounts) {
        const QVariant stored = db.ExecSQLScalar(QStringLiteral("SELECT M FROM T WHERE ID = %1").arg(++id));
        EXPECT_EQ(VarToBcd(stored), TBcd::Parse(QString::fromLatin1(a), InvariantFormatSettings())) << a;
    }
    // The script sets N to the largest Currency, then adds 1 first as a Currency and then as a
    // Variant holding it; both additions must raise EOverflow.
    EXPECT_EQ(s.Call("PastCurrency"),
              "EOverflow: Floating point overflow | EOverflow: Floating point overflow");
}

// A parameter holding a 29-digit BCD is set from C++ and read by a script; the value is too wide
// for a script number, so the read fails.
TEST(ScriptData, ADecimalPastAScriptNumberIsRefusedWithItsName) {
    TempFolder temp;
    TConnection db;
    ConnectSQLite(db, temp.File("genis.sqlite"));
    RunScript(db, QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY);\n"));
    TQuery q;
    q.SetConnection(&db);
    // The query is only prepared with its parameter, never opened; the script reads the
    // parameter's value and nothing more.
    q.SQL().SetText(QStringLiteral("SELECT ID FROM T WHERE ID = :GENIS"));
    q.ParamByName(QStringLiteral("GENIS"))
        .SetValue(QVariant::fromValue(
            TBcd::Parse(QStringLiteral("1234567890123456789.0123456789"), InvariantFormatSettings())));
    TScriptHost s(db);
    // The C++ query is exposed to the script as the global Q.
    s.Host.AddVariableObject(QStringLiteral("Q"), QStringLiteral("TQuery"), &q);
    s.Compile(R"(
function Read: string;
var M: Variant;
begin
  try
    M := Q.ParamByName('GENIS').Value;
    Result := 'read ' + VarToStr(M);
  except
    on E: Exception do Result := E.ClassName + ': ' + E.Message;
  end;
end;
)");
    // The script catches the error itself, so Call returns the class name and message as text
    // instead of throwing.
    const QString message = s.Call("Read");
    EXPECT_TRUE(message.startsWith("EConvertError: Parameter 'GENIS'")) << message.toStdString();
    // The message also carries the full value, so the refused digits can be seen.
    EXPECT_TRUE(message.contains("1234567890123456789.0123456789")) << message.toStdString();
}

// The parameter names the engine and is tested against "Firebird" inside the test.
INSTANTIATE_TEST_SUITE_P(Engines, ScriptDecimals, ::testing::Values("Firebird", "SQLite"));

} // namespace

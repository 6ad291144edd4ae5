// The host function table: every name declared with a header that parses, in the table's order, and the
// families at work in scripts, the database ones on real SQLite and Firebird databases.
#include "data/db/data_source.h"
#include "data/db/qz_memory_data.h"
#include "data/db_fixture.h"
#include "data/qz_ad_query.h"
#include "foundation/widgets/message_presenter.h"
#include "platform/string_list.h"
#include "script/host/functions/qz_script_functions.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_controls.h"
#include "support/temp_folder.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A host (the table comes with the program's start-up), a general component, a Print routine and
// the folder of a test as variable Dir.
struct TFunctionsHost {
    TFunctionsHost() {
        // The general component is bound with no form. Print is registered in the import hook so
        // each script can add lines to Output. Dir ends with '/', so scripts can append file names
        // to it directly.
        Host.SetComponent(&Genel, nullptr);
        Host.OnScriptCompImport = [this](TObject*, TScriptEngine& e) {
            e.RegisterFunction("procedure Print(const S: string);", [this](TScriptCall& c) {
                Output << c.Str(0);
                return TScriptValue();
            });
        };
        Host.AddVariable(QStringLiteral("Dir"), VtString, Temp.Path() + QLatin1Char('/'));
    }
    // Compiles the procedure Main and runs it; the printed lines joined by "|".
    QString Run(const QString& ABody, const QString& AVars = {}) {
        Output.clear();
        // Vars is placed between the header and begin, so it must end with its own line break, as
        // the rows' Vars do.
        const TCompileResult r =
            Host.Compile(QStringLiteral("procedure Main;\r\n%1begin\r\n%2\r\nend;").arg(AVars, ABody));
        // A failed compile comes back as text rather than an exception, so a test can expect it
        // like any other output.
        if (!r.Compile)
            return QStringLiteral("compile: ") + r.HataMsg;
        return Call(QStringLiteral("Main"));
    }
    // Runs a procedure of the compiled script; the printed lines joined by "|".
    QString Call(const QString& AProc) {
        Output.clear();
        // A script error becomes one more Output entry after the lines already printed, so
        // "abc|def|error: ..." shows how far a script got before it failed.
        try {
            Host.CallProc(AProc);
        } catch (const std::exception& e) {
            Output << QStringLiteral("error: ") + QString::fromUtf8(e.what());
        }
        return Output.join(QLatin1Char('|'));
    }
    TempFolder Temp;
    TQzGenelCmp Genel;
    TQzPascalScript Host;
    QStringList Output;
};

TEST(ScriptFunctions, APlainHostGetsTheTableFromStartUp) {
    // The function table is hooked in at start-up, so a host with no component and no hook still
    // compiles calls into it.
    ASSERT_TRUE(TQzPascalScript::ImportHooks().Functions);
    TQzPascalScript host;
    const TCompileResult r =
        host.Compile(QStringLiteral("procedure P;\r\nbegin\r\n  QzUpperCase(Base64Encode('ı'));\r\nend;"));
    EXPECT_TRUE(r.Compile) << r.HataMsg.toStdString();
}

TEST(ScriptFunctions, TheTableHoldsTheNamesInOrderWithHeadersThatParse) {
    TFunctionsHost h;
    const QStringList& names = QzScriptFunctions::Names();
    // The table holds exactly 161 names, so adding or removing a name must change this count.
    ASSERT_EQ(names.size(), 161);
    ASSERT_TRUE(h.Host.Compile(QStringLiteral("procedure Nothing; begin end;")).Compile);
    // the last declarations of the table's names come in the table's order
    QStringList last;
    const auto& fns = h.Host.PSScript()->Functions();
    for (const auto& f : fns) {
        const QString header = f.Header.trimmed();
        // The name is the header's second word, cut at its first non-identifier character:
        // "function Min(A, B: Double): Double;" gives "Min". When no such character follows,
        // left(-1) keeps the whole word.
        QString name = header.section(QLatin1Char(' '), 1).trimmed();
        name = name.left(static_cast<int>(name.indexOf(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")))));
        if (names.contains(name, Qt::CaseInsensitive)) {
            // A name declared more than once moves to its latest place, so only the last
            // declaration of each name counts for the order compared below.
            last.removeIf([&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
            last << name;
        }
    }
    EXPECT_EQ(last.join(' ').toLower(), names.join(' ').toLower());
    // naming each routine in a script parses its header
    for (const QString& name : names) {
        // Other compile errors, such as missing arguments, are tolerated here; only a message
        // containing "Function '" fails the check.
        const TCompileResult r =
            h.Host.Compile(QStringLiteral("procedure P;\r\nbegin\r\n  %1;\r\nend;").arg(name));
        EXPECT_FALSE(r.HataMsg.contains(QStringLiteral("Function '"))) << r.HataMsg.toStdString();
    }
}

struct TCase {
    const char* Group;
    const char* Body;
    const char* Expected;
    // Vars defaults to empty. When given, it declares Main's variables and ends with a line break.
    const char* Vars = "";
};

class ScriptFunctionRows : public ::testing::TestWithParam<TCase> {};

// Each row runs on a fresh host, and its Group is printed on failure so rows can be told apart.
TEST_P(ScriptFunctionRows, Run) {
    TFunctionsHost h;
    const TCase& c = GetParam();
    EXPECT_EQ(h.Run(QString::fromUtf8(c.Body), QString::fromUtf8(c.Vars)), QString::fromUtf8(c.Expected))
        << c.Group;
}

// From the math row: Min(2, 1.5) prints "1,5" with a comma as decimal separator, Floor(-1.2) is
// -2, Power(2, 10) prints 1024, and IfThen(False, 1, 2) gives 2, followed directly by IfThenStr's
// "a". In the texts row, Base64Decode reads encoded text that has a line break inside it. In the
// string cells row, a disposed cell's handle is refused and the error names that handle.
const TCase Rows[] = {
    {"math",
     "Print(FloatToStr(Min(2, 1.5)) + ' ' + FloatToStr(Max(2, 1.5)) + ' ' + IntToStr(Ceil(1.2)) + ' ' + "
     "IntToStr(Floor(-1.2)) + ' ' + FloatToStr(Power(2, 10)) + ' ' + IntToStr(IfThen(False, 1, 2)) + "
     "IfThenStr(True, 'a', 'b'));",
     "1,5 2 2 -2 1024 2a"},
    {"dates",
     "Print(IntToStr(YearOf(EncodeDate(2024, 2, 29))) + ' ' + IntToStr(MonthOf(EncodeDate(2024, 2, 29))) + "
     "' ' + IntToStr(DayOf(EncodeDate(2024, 2, 29))));",
     "2024 2 29"},
    {"texts",
     "Print(StringToLineText(['a', 'b']) + '|' + Base64Encode('çay') + '|' + "
     "Base64Decode('w6dh'#13#10'eQ==') + "
     "'|' + OrdToChar(65) + '|' + IntToStr(TextToShortCut('Ctrl+S')));",
     "a\r\nb|w6dheQ==|çay|A|16467"},
    {"forwarders",
     "Print(FUPEng('çığ') + ' ' + QzUpperCase('ankara') + ' ' + NumaraUret(42, 5) + ' ' + "
     "GetValueItems('a; b ;c', 2, ';') + ' ' + BoolToStr(QzIn('b', ['a', 'b']), True) + ' ' + "
     "BoolToStr(IsNumeric('12x'), True) + ' ' + SQLSayiCevir(1.5) + ' ' + _('Tamam'));",
     "CIG ANKARA 00042 b True False 1.5 Tamam"},
    {"cipher", "Print(MadSifreCoz(MadSifrele('gizli şey', 'anahtar'), 'anahtar'));", "gizli şey"},
    {"rights", "Print(BoolToStr(YetkiKontrol('Fatura', True), True));", "True"},
    {"helper",
     "C := TButton.Create(nil); Print(Helper(C).ClassName); "
     "if not Helper(C).Propertys('Nope').Exists then Print('none'); C.Free; "
     "if Helper(nil) = nil then Print('nil');",
     "TButton|none|nil", "var C: TButton;\r\n"},
    {"point", "P := Point(3, 4); Print(IntToStr(P.X * P.Y));", "12", "var P: TPoint;\r\n"},
    {"string cells",
     "N := StrToPString(0, 'abc'); Print(PStringToStr(N)); StrToPString(N, 'def'); "
     "Print(PStringToStrAndDispose(N)); PStringToStr(N);",
     "abc|def|error: Script Hatası :\r\nInvalid string cell 1048576", "var N: Integer;\r\n"},
    {"unknown handle", "Print(PCharToStr(12345));", "error: Script Hatası :\r\nInvalid string cell 12345"},
};

INSTANTIATE_TEST_SUITE_P(Groups, ScriptFunctionRows, ::testing::ValuesIn(Rows));

// The original generator: seed 0 gives the numbers the original gave.
TEST(ScriptFunctions, RandomFollowsTheOriginalGenerator) {
    TFunctionsHost h;
    // RandSeed is shared state. Setting it to 0 makes the sequence repeatable, including
    // RandomRange given its bounds high first.
    QzScriptFunctions::RandSeed() = 0;
    EXPECT_EQ(h.Run("Print(IntToStr(Random(100)) + ' ' + IntToStr(Random(100)) + ' ' + "
                    "IntToStr(RandomRange(20, 10)));"),
              "0 3 18");
}

TEST(ScriptFunctions, FilesAndFolders) {
    TFunctionsHost h;
    TempFolder other;
    const QString copy = other.Path() + "/c";
    h.Host.AddVariable(QStringLiteral("Copy"), VtString, copy);
    // The text is written as UTF-8 after a byte order mark, with every line break as CR LF,
    // including the lone LF after b. CopyDirectory then copies the whole folder into Copy.
    EXPECT_EQ(h.Run("StringSaveToFileUTF8('a'#13#10'b'#10, Dir + 'u.txt');"
                    "Print(BoolToStr(CopyDirectory(Dir, Copy), True));"),
              "True");
    EXPECT_EQ(h.Temp.Read("u.txt"), QByteArray("\xEF\xBB\xBF"
                                               "a\r\nb\r\n"));
    EXPECT_TRUE(QFile::exists(copy + "/u.txt"));
    // Traced: the first FileCopy creates v.txt and the second, with the same False argument,
    // returns False once v.txt exists. The moved folder is deleted once, and deleting it again
    // returns False.
    EXPECT_EQ(h.Run("Print(BoolToStr(FileCopy(Dir + 'u.txt', Dir + 'v.txt', False), True) + ' ' + "
                    "BoolToStr(FileCopy(Dir + 'u.txt', Dir + 'v.txt', False), True) + ' ' + "
                    "BoolToStr(MoveDirectory(Copy, Copy + '2'), True) + ' ' + "
                    "BoolToStr(DeleteDirectory(Copy + '2', True), True) + ' ' + "
                    "BoolToStr(DeleteDirectory(Copy + '2', True), True));"),
              "True False True True False");
    // Depth counts folders: "/a/b/c/" has 3, and "C:\x\y\f.txt" has 2 because the file name is not
    // counted. The first 2 levels of "/a/b/c/" are "/a/b/".
    EXPECT_EQ(h.Run("Print(IntToStr(PathGetDepth('/a/b/c/')) + ' ' + "
                    "IntToStr(PathGetDepth('C:\\x\\y\\f.txt')) + ' ' + "
                    "PathExtractPathDepth('/a/b/c/', 2));"),
              "3 2 /a/b/");
    // Saving into a folder that does not exist raises a script error rather than failing quietly.
    EXPECT_TRUE(h.Run("StringSaveToFileUTF8('x', Dir + 'no/such/u.txt');").startsWith("error: "));
}

TEST(ScriptFunctions, ShellCallsStartAndWait) {
    TFunctionsHost h;
    // The shell writes x into w.txt and the wait returns True; a missing program gives False
    // rather than an error.
    EXPECT_EQ(
        h.Run(
            "Print(BoolToStr(ShellExecAndWait('/bin/sh', '-c \"echo x > ' + Dir + 'w.txt\"'), True) + ' ' + "
            "BoolToStr(ShellExecAndWait2(Dir + 'missing', '', 1), True));"),
        "True False");
    EXPECT_EQ(h.Temp.Read("w.txt"), QByteArray("x\n"));
}

TEST(ScriptFunctions, YetkiKontrolAsksTheRightsSource) {
    TFunctionsHost h;
    // Without a rights source, the answer is YetkiKontrolDefault, whatever name is asked.
    QzScriptFunctions::YetkiKontrolDefault() = false;
    EXPECT_EQ(h.Run("Print(BoolToStr(YetkiKontrol('Fatura', True), True));"), "False");
    QzScriptFunctions::YetkiKontrolDefault() = true;
    // With a source set, the answer comes from it. This one allows Fatura only when the second
    // argument is False, giving TrueFalse.
    QzScriptFunctions::YetkiSource() = [](const QString& name, bool include) {
        return name == "Fatura" && !include;
    };
    EXPECT_EQ(h.Run("Print(BoolToStr(YetkiKontrol('Fatura', False), True) + BoolToStr(YetkiKontrol('Fatura', "
                    "True), True));"),
              "TrueFalse");
    // The source is static state shared with other tests, so it is cleared before the test ends.
    QzScriptFunctions::YetkiSource() = nullptr;
}

TEST(ScriptFunctions, ClipboardThroughQt) {
    // The clipboard needs a GUI application; under a core application the test is skipped.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs a GUI application";
    TFunctionsHost h;
    EXPECT_EQ(h.Run("Clipboard.AsText := 'pano'; Print(Clipboard.AsText);"), "pano");
}

} // namespace

namespace {

const char* const Schema = R"(
CREATE TABLE CARI (ID INTEGER NOT NULL PRIMARY KEY, ADI VARCHAR(40) NOT NULL, BAKIYE NUMERIC(15,2));
COMMIT;
INSERT INTO CARI (ID, ADI, BAKIYE) VALUES (1, 'Ankara', 10);
INSERT INTO CARI (ID, ADI, BAKIYE) VALUES (2, 'Bursa', 20.5);
COMMIT;
)";

// The database functions on both engines: the connection is the script's variable DB.
class ScriptFunctionsSql : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Param "IB" opens a new Firebird file database and any other param an SQLite file, both
        // in the host's temporary folder.
        if (QString::fromLatin1(GetParam()) == "IB")
            ConnectFirebirdFile(Db, h.Temp.File("f.fdb"), true);
        else
            ConnectSQLite(Db, h.Temp.File("f.sqlite"));
        RunScript(Db, QString::fromUtf8(Schema));
        // Every test in the suite reaches the connection as the script variable DB.
        h.Host.AddVariableObject(QStringLiteral("DB"), QStringLiteral("TObject"), &Db);
    }
    TFunctionsHost h;
    TConnection Db;
};

TEST_P(ScriptFunctionsSql, StatementsQueriesAndTransactions) {
    // SQLCalistir1 returns the first column of the first row, or its third argument when no row
    // comes back.
    EXPECT_EQ(h.Run("Print(VarToStr(SQLCalistir1(DB, 'SELECT ADI FROM CARI WHERE ID = 2', 'yok')) + ' ' + "
                    "VarToStr(SQLCalistir1(DB, 'SELECT ADI FROM CARI WHERE ID = 9', 'yok')));"),
              "Bursa yok");
    // ExecSQL commits; the query of QueryCreate is the script's to free
    EXPECT_EQ(
        h.Run("ExecSQL(DB, 'INSERT INTO CARI (ID, ADI) VALUES (3, ''Çorum'')');"
              "L := TStringList.Create; StringsVeriAktar(DB, 'SELECT ADI FROM CARI ORDER BY ID', L, True);"
              "Print(IntToStr(L.Count) + L[3]); L.Free;"
              "Q := QueryCreate(DB, 'SELECT ID FROM CARI'); Print(BoolToStr(Q <> nil, True)); Q.Free;",
              "var L: TStringList; Q: TDataSet;\r\n"),
        "4Çorum|True");
    // The count of 3, read from outside the script, shows that ExecSQL's insert was committed.
    // Inside the script, StringsVeriAktar with True listed 4 entries for these 3 rows, with the
    // third row at index 3.
    EXPECT_EQ(Db.ExecSQLScalar("SELECT COUNT(*) FROM CARI").toInt(), 3);
    // a script in one transaction; a failing statement rolls back and reaches the script
    EXPECT_EQ(h.Run("L := TStringList.Create; L.Add('INSERT INTO CARI (ID, ADI) VALUES (4, ''Dört'');');"
                    "L.Add('INSERT INTO CARI (ID, ADI) VALUES (5, ''Beş'');');"
                    "Print(BoolToStr(SQLCalistirScr(DB, L, True, ';', False), True)); L.Free;",
                    "var L: TStringList;\r\n"),
              "True");
    // Both listed statements ran in one transaction and were committed, so 3 rows became 5.
    EXPECT_EQ(Db.ExecSQLScalar("SELECT COUNT(*) FROM CARI").toInt(), 5);
    // An insert into a missing table reaches the script as a script error.
    EXPECT_TRUE(
        h.Run("ExecSQL(DB, 'INSERT INTO YOK (ID) VALUES (1)');").startsWith("error: Script Hatası :"));
}

TEST_P(ScriptFunctionsSql, DataSetHelpers) {
    // FieldHassAyarla1 passes over YOK, which is not a field, and DataSetClone of the open query
    // still returns an object.
    EXPECT_EQ(h.Run("Q := QueryCreate(DB, 'SELECT ID, BAKIYE FROM CARI ORDER BY ID');"
                    "F := CreateField(Q, 'TStringField', 'NOTU', 20, True);"
                    "FieldHassAyarla1(Q, ['BAKIYE', 'YOK'], '#,##0.00', '0.00');"
                    "T := DataSetClone(Q, nil, True, True, ['BAKIYE']);"
                    "Print(BoolToStr(T <> nil, True)); T.Free; Q.Free;",
                    "var Q, T: TDataSet; F: TField;\r\n"),
              "True");
    // An empty list commits without printing anything or raising an error.
    EXPECT_EQ(h.Run("TrsCommitScr([]);"), "");
    // An unknown field class raises an error that names it, and the try/finally still frees the
    // query.
    EXPECT_TRUE(h.Run("Q := QueryCreate(DB, 'SELECT ID FROM CARI');"
                      "try CreateField(Q, 'TNoSuchField', 'X', 0, False); finally Q.Free; end;",
                      "var Q: TDataSet;\r\n")
                    .contains("Unknown field class TNoSuchField"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ScriptFunctionsSql, ::testing::Values("SQLite", "IB"));

} // namespace

namespace {

// Answers every box at once with its default button, keeping what it was asked.
struct TDefaultAnswer : IMessagePresenter {
    // Records the icon and the default button's role, or -1 when the dialog is not a QMessageBox
    // or has no default. It returns the default's standard button without showing anything.
    int Execute(QDialog& Dialog) override {
        auto* box = qobject_cast<QMessageBox*>(&Dialog);
        Icons << (box ? static_cast<int>(box->icon()) : -1);
        QPushButton* def = box ? box->defaultButton() : nullptr;
        Defaults << (def ? box->buttonRole(def) : -1);
        return box && def ? box->standardButton(def) : 0;
    }
    QList<int> Icons, Defaults;
};

TEST(ScriptFunctions, FormsControlsAndMessages) {
    TFunctionsHost h;
    TPsForm form;
    form.SetName(QStringLiteral("F_Test"));
    // The form has one button among its children, so FindClassToCompList below finds 1 TButton.
    auto* button = new TPsButton(&form, &form);
    button->SetName(QStringLiteral("Button1"));
    auto* edit = new TPsEdit(&form, &form);
    edit->SetName(QStringLiteral("Edit1"));
    h.Host.AddVariableObject(QStringLiteral("F"), QStringLiteral("TForm"), &form);
    h.Host.AddVariableObject(QStringLiteral("B"), QStringLiteral("TButton"), button);
    // GetFindForm finds F with -1 and nothing with 3. SetPropValue and GetPropValue reach the
    // button's text through the name text.
    EXPECT_EQ(h.Run("L := FindClassToCompList(F, 'TButton');"
                    "Print(BoolToStr(GetParentForm(B) = F, True) + ' ' + IntToStr(L.Count) + ' ' + "
                    "BoolToStr(CollItem(F, 1) <> nil, True) + ' ' + BoolToStr(GetFindForm('TForm', -1) = F, "
                    "True) + ' ' + "
                    "BoolToStr(GetFindForm('TForm', 3) = nil, True)); L.Free;"
                    "SetPropValue(B, 'text', 'Kaydet'); Print(GetPropValue(B, 'text'));",
                    "var L: TList;\r\n"),
              "True 1 True True True|Kaydet");
    // An unknown class name and an unknown property both raise script errors that name them.
    EXPECT_EQ(h.Run("FindClassToCompList(F, 'TYokSinif');"),
              "error: Script Hatası :\r\nClass TYokSinif not found");
    EXPECT_EQ(h.Run("GetPropValue(B, 'Yok');"), "error: Script Hatası :\r\nProperty Yok does not exist");

    // MesajYESNO with no default button or icon asks with the second button as default and the question icon
    TDefaultAnswer answer;
    // The presenter is global, so it is set only around this one question and reset to nullptr
    // afterwards.
    SetMessagePresenter(&answer);
    EXPECT_EQ(h.Run("Print(IntToStr(MesajYESNO('Silinsin mi?', 0, 0)));"), "7");
    SetMessagePresenter(nullptr);
    ASSERT_EQ(answer.Icons.size(), 1);
    // With 0 for both the default button and the icon, MesajYESNO asks with the question icon and
    // a No-role default, and that default is what answered.
    EXPECT_EQ(answer.Icons[0], static_cast<int>(QMessageBox::Question));
    EXPECT_EQ(answer.Defaults[0], static_cast<int>(QMessageBox::NoRole));
}

TEST(ScriptFunctions, GridColumnsCreateWantsArraysOfOneLength) {
    TFunctionsHost h;
    TQZRXDBGrid grid;
    h.Host.AddVariableObject(QStringLiteral("G"), QStringLiteral("TObject"), &grid);
    // The counts are listed as field names, captions and widths; 2, 1 and 2 differ, so the call
    // fails.
    EXPECT_EQ(
        h.Run("GridColumnsCreate(G, ['A', 'B'], ['a'], [10, 20]);"),
        "error: Script Hatası :\r\nGridColumnsCreate: the field names, captions and widths differ in number "
        "(2, 1, 2)");
    // Three empty arrays are accepted and create no column, so looking up A finds nil.
    EXPECT_EQ(
        h.Run("GridColumnsCreate(G, [], [], []); Print(BoolToStr(GriddeAlanBulCol(G, 'A') = nil, True));"),
        "True");
}

// The grid keeps the column objects scripts are handed (scripts never free them): one per field, the
// same through GriddeAlanBulCol and Columns[i], and failing with a message once the grid is gone.
TEST(ScriptFunctions, GridColumnsBelongToTheGrid) {
    TFunctionsHost h;
    TQzMemoryData data;
    // Integer fields A and B on an in-memory set give the grid one column each once the source is
    // set.
    for (const char* name : {"A", "B"}) {
        TField* f = NewField(TFieldType::ftInteger);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetDataSet(&data);
    }
    data.Open();
    TDataSource source;
    source.SetDataSet(&data);
    auto grid = std::make_unique<TQZRXDBGrid>();
    grid->SetDataSource(&source);
    h.Host.AddVariableObject(QStringLiteral("G"), QStringLiteral("TObject"), grid.get());
    // C is a script global, so the column found in Keep can still be reached from Use in a later
    // call.
    ASSERT_TRUE(
        h.Host
            .Compile(QStringLiteral("var C: TColumn;\r\n"
                                    "procedure Keep; begin C := GriddeAlanBulCol(G, 'B'); C.Width := 77;\r\n"
                                    "  Print(BoolToStr(C = TQzRxDBGrid(G).Columns[1], True)); C.Free;\r\n"
                                    "  Print(IntToStr(TQzRxDBGrid(G).Columns[1].Width)); end;\r\n"
                                    "procedure Use; begin Print(IntToStr(C.Width)); end;\r\n"))
            .Compile);
    // Freeing the column handed to the script leaves the grid's column in place, so the width 77
    // is still read through Columns[1].
    EXPECT_EQ(h.Call(QStringLiteral("Keep")), "True|77");
    EXPECT_EQ(h.Call(QStringLiteral("Use")), "77");
    // Destroying the grid ends its columns' lives, and Use then fails with an error instead of
    // reading them.
    grid.reset();
    EXPECT_EQ(h.Call(QStringLiteral("Use")), "error: Access violation");
}

TEST(ScriptFunctions, ExternalRoutinesParseButAreNotAvailable) {
    TFunctionsHost h;
    h.Output.clear();
    // The external declaration compiles; the failure comes only when the routine is called.
    ASSERT_TRUE(h.Host
                    .Compile("function MessageBeep(uType: Cardinal): Boolean; external "
                             "'MessageBeep@user32.dll stdcall';\r\n"
                             "procedure Main; begin MessageBeep(0); end;")
                    .Compile);
    try {
        h.Host.CallProc(QStringLiteral("Main"));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("is not available on this system")) << e.what();
    }
}

} // namespace

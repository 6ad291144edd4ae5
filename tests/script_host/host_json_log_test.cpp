// The JSON binding for scripts and the process-wide script log window.
#include "data/db/field.h"
#include "foundation/core/json.h"
#include "host_support.h"
#include "script/host/qz_script_json.h"
#include "script/host/qz_script_log.h"
#include "ui/grid/qz_db_memo.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(ScriptHostJson, ScriptsReadAndBuildTrees) {
    THostFixture f;
    // Keys match without regard to case, so NAME finds name; Key[1] is the second member's name,
    // items; setArray(2) makes two empty strings, and getJSON writes members in insertion order
    // without spaces.
    ASSERT_TRUE(
        f.Compile("procedure Run;\r\nvar J, Items: TJSON; i: Integer;\r\nbegin\r\n"
                  "  J := TJSON.Create;\r\n"
                  "  try\r\n"
                  "    J.Code := '{\"name\": \"Çağrı\", \"items\": [1, 2, 3], \"ok\": true}';\r\n"
                  "    Print(J['name'].getStr('') + ' ' + J.Item['NAME'].getStr(''));\r\n"
                  "    Items := J['items'];\r\n"
                  "    for i := 0 to Items.Count - 1 do Print(IntToStr(Items.Value[i].getInt(0)));\r\n"
                  "    if J.Has['ok'] and J['ok'].getBool(False) then Print('ok');\r\n"
                  "    Print(J.Key[1] + ' ' + IntToStr(Ord(J['items'].getType(dtValue))));\r\n"
                  "    J['total'].setNum(2.5);\r\n"
                  "    J['list'].setArray(2);\r\n"
                  "    J['list'].Value[1].setStr('b');\r\n"
                  "    J['none'].setNull;\r\n"
                  "    if J['none'].isNull then Print('null');\r\n"
                  "    Print(J.getJSON);\r\n"
                  "  finally\r\n    J.Free;\r\n  end;\r\nend;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Run");
    // Eight lines: name twice, three items, ok, key and type, null, then the whole tree.
    ASSERT_EQ(f.Output.size(), 8) << f.Output.join("|").toStdString();
    EXPECT_EQ(f.Output[0], "Çağrı Çağrı");
    EXPECT_EQ(f.Output.mid(1, 3), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(f.Output[4], "ok");
    EXPECT_EQ(f.Output[5], "items 2");
    EXPECT_EQ(f.Output[6], "null");
    EXPECT_EQ(f.Output[7], "{\"name\":\"Çağrı\",\"items\":[1,2,3],\"ok\":true,\"total\":2.5,\"list\":[\"\","
                           "\"b\"],\"none\":null}");
}

TEST(ScriptHostJson, ReadOnlyPropertiesAreRefusedAtCompileTime) {
    THostFixture f;
    for (const char* write : {"J['a'] := nil;", "J.Item['a'] := nil;", "J.Key[0] := 'x';",
                              "J.Value[0] := nil;", "J.Has['a'] := True;", "J.Name := 'x';"}) {
        EXPECT_FALSE(
            f.Compile(QStringLiteral("procedure Run;\r\nvar J: TJSON;\r\nbegin\r\n  J := TJSON.Create;\r\n"
                                     "  %1\r\nend;")
                          .arg(write)))
            << write;
        // Each write to a read-only property fails at compile time and is reported on row 5, the
        // row where %1 lands.
        EXPECT_EQ(f.Result.Row, 5u) << write << " " << f.Result.HataMsg.toStdString();
    }
}

TEST(ScriptHostJson, NodesOfAFreedTreeReadAsFreed) {
    THostFixture f;
    // Probe reads Deep and prints freed when that read raises.
    ASSERT_TRUE(f.Compile("var J, Child, Deep: TJSON;\r\n"
                          "procedure Make;\r\nbegin\r\n"
                          "  J := TJSON.Create;\r\n  J.Code := '{\"a\": {\"b\": 1}, \"c\": [5]}';\r\n"
                          "  Child := J['a'];\r\n  Deep := Child['b'];\r\nend;\r\n"
                          "procedure Probe;\r\nbegin\r\n"
                          "  try\r\n    Print(IntToStr(Deep.getInt(-1)));\r\n  except\r\n    "
                          "Print('freed');\r\n  end;\r\nend;\r\n"
                          "procedure ClearA; begin Child.Clear; end;\r\n"
                          "procedure NewCode; begin J.Code := '{\"a\": {\"b\": 2}}'; Child := J['a']; Deep "
                          ":= Child['b']; end;\r\n"
                          "procedure RemoveA; begin J.Remove(0); end;\r\n"
                          "procedure FreeAll; begin J.Free; end;"))
        << f.Result.HataMsg.toStdString();
    // Deep reads 1 first; Clear on its parent, reassigning Code, Remove of the parent's entry and
    // freeing the root each leave the old nodes reading as freed, while NewCode makes fresh nodes
    // that read 2.
    f.Host->CallProc("Make");
    f.Host->CallProc("Probe");
    f.Host->CallProc("ClearA"); // frees b
    f.Host->CallProc("Probe");
    f.Host->CallProc("NewCode");
    f.Host->CallProc("Probe");
    f.Host->CallProc("RemoveA"); // frees a and b
    f.Host->CallProc("Probe");
    f.Host->CallProc("NewCode");
    f.Host->CallProc("FreeAll");
    f.Host->CallProc("Probe");
    EXPECT_EQ(f.Output, (QStringList{"1", "freed", "2", "freed", "freed"}));
}

TEST(ScriptHostJson, HostTreesGoInAsObjects) {
    THostFixture f;
    TJSON json;
    json.SetCode("{\"user\": \"ali\"}");
    // With false the wrapper works on json in place: the script's setInt shows up in json's own
    // text.
    auto* handle = new TQzScriptJSON(&json, false);
    f.Host->AddVariableObject("Doc", "TJSON", handle);
    ASSERT_TRUE(f.Compile("procedure Run; begin Print(Doc['user'].getStr('')); Doc['age'].setInt(30); end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Run");
    EXPECT_EQ(f.Output, QStringList{"ali"});
    EXPECT_EQ(json.getJSON(), "{\"user\":\"ali\",\"age\":30}");
    f.Host.reset();
    delete handle; // the host keeps its tree
    // json outlives both the host and the wrapper and still holds its two members.
    EXPECT_EQ(json.Count(), 2);
}

namespace {

struct LogFixture : THostFixture {
    // Deletes the process-wide window so each test starts with Current() null, as the first log
    // test asserts.
    ~LogFixture() {
        if (TF_LogScrF* log = TF_LogScrF::Current())
            delete log;
    }
    TF_LogScrF* Log() const { return TF_LogScrF::Current(); }
    // Reads a field of the log table's current record as text.
    QString Field(const char* name) const { return Log()->Log_M.FieldByName(name)->AsString(); }
};

} // namespace

TEST(ScriptHostLog, FirstLineOpensTheWindowAndNumbersFromOne) {
    LogFixture f;
    ASSERT_EQ(f.Log(), nullptr);
    ASSERT_TRUE(f.Compile("procedure Run;\r\nbegin\r\n"
                          "  AddLogScr('Bilgi', 'ilk satır');\r\n"
                          "  AddLogScr('AVeryLongLogTypeThatIsCut', 'ikinci');\r\nend;"));
    // The window exists only after the first AddLogScr; it opens visible and numbers rows from 1.
    f.Host->CallProc("Run");
    TF_LogScrF* log = f.Log();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), "Script Log");
    EXPECT_EQ(log->Log_M.RecordCount(), 2);
    log->Log_M.First();
    EXPECT_EQ(f.Field("BLKODU"), "1");
    EXPECT_EQ(f.Field("LOG_TYPE"), "Bilgi");
    EXPECT_EQ(f.Field("LOG_MSG"), "ilk satır");
    // the time keeps its date
    const TDateTime when = log->Log_M.FieldByName("LOG_TIME")->AsDateTime();
    // A TDateTime counts days, so a time-only value would stay below 1; a value this large shows
    // the date part is set.
    EXPECT_GT(when, 40000.0);
    log->Log_M.Next();
    EXPECT_EQ(f.Field("BLKODU"), "2");
    // The type is cut to its first 20 characters.
    EXPECT_EQ(f.Field("LOG_TYPE"), "AVeryLongLogTypeThat");
    // the grid shows number, time and type; the memo the selected message
    TQZRXDBGrid* grid = log->Grid();
    ASSERT_EQ(grid->model()->columnCount(), 3);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Sıra No");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Loglama Zamanı");
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "Log Türü");
    // The memo shows the second message because the selection followed the newest row.
    EXPECT_EQ(log->Memo()->toPlainText(), "ikinci");
}

TEST(ScriptHostLog, TheSelectionFollowsNewRowsOnlyFromTheLastRow) {
    LogFixture f;
    for (int i = 1; i <= 3; ++i)
        f.Host->AddLogScr("T", QStringLiteral("line %1").arg(i));
    TF_LogScrF* log = f.Log();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Log_M.RecNo(), 3);
    f.Host->AddLogScr("T", "line 4");
    EXPECT_EQ(log->Log_M.RecNo(), 4);
    EXPECT_EQ(log->Memo()->toPlainText(), "line 4");
    // the user looks at an older row: new rows leave it there
    log->Log_M.SetRecNo(2);
    f.Host->AddLogScr("T", "line 5");
    // Row 2 was not the last, so the new row is added without moving the selection or the memo.
    EXPECT_EQ(log->Log_M.RecNo(), 2);
    EXPECT_EQ(log->Memo()->toPlainText(), "line 2");
    EXPECT_EQ(log->Log_M.RecordCount(), 5);
}

TEST(ScriptHostLog, ClearStartsNumberingAgainAndClosingOpensANewWindow) {
    LogFixture f;
    f.Host->AddLogScr("T", "a");
    f.Host->AddLogScr("T", "b");
    TF_LogScrF* log = f.Log();
    // Clearing empties the table, and the next row is numbered 1 again.
    QTest::mouseClick(log->ClearButton(), Qt::LeftButton);
    EXPECT_EQ(log->Log_M.RecordCount(), 0);
    f.Host->AddLogScr("T", "c");
    EXPECT_EQ(f.Field("BLKODU"), "1");
    QPointer<TF_LogScrF> old(log);
    log->close();
    // Closing destroys the window rather than hiding it and Current() goes back to null; the next
    // AddLogScr opens a fresh window numbering from 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 2000));
    EXPECT_EQ(TF_LogScrF::Current(), nullptr);
    f.Host->AddLogScr("T", "d");
    ASSERT_NE(f.Log(), nullptr);
    EXPECT_EQ(f.Log()->Log_M.RecordCount(), 1);
    EXPECT_EQ(f.Field("BLKODU"), "1");
}

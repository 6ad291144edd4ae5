/*
 * Exercises TStringList through name=value lines with case-blind lookup, sorted insertion under
 * each Duplicates rule, comma and delimited text, saving and loading in several encodings, and
 * owned objects with change events. Each test builds its own list, so no state passes between
 * them.
 */
#include "platform/exception.h"
#include "platform/string_list.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

TEST(StringListTest, NameValueLinesAndCaseBlindLookup) {
    TStringList list;
    // CRLF and bare LF both end a line; the last line has no '=', still counts (4 lines) and has
    // an empty name.
    list.SetText("INSTALLTYPE=1\r\nSurucu=C\nKPIP=\r\nodd line");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Values("surucu"), "C");
    EXPECT_EQ(list.IndexOfName("kpip"), 2);
    EXPECT_EQ(list.Names(3), "");
    list.SetValues("SURUCU", "D");
    // Setting a value to empty drops the whole line, so Text rejoins three lines, each followed by
    // CRLF.
    list.SetValues("KPIP", "");
    EXPECT_EQ(list.Text(), "INSTALLTYPE=1\r\nSURUCU=D\r\nodd line\r\n");
    // IndexOf ignores case too, and the line moved from 3 to 2 after KPIP went.
    EXPECT_EQ(list.IndexOf("ODD LINE"), 2);
}

TEST(StringListTest, SortedListHonoursDuplicatesRule) {
    TStringList list;
    list.SetSorted(true);
    list.Add("b");
    list.Add("A");
    list.Add("c");
    // Comparison ignores case, so "B" matches "b" and the default rule keeps the list unchanged.
    EXPECT_EQ(list.Add("B"), 1); // ignored, index of the existing line
    EXPECT_EQ(list.ToStringList(), (QStringList{"A", "b", "c"}));
    list.Duplicates = TDuplicates::dupError;
    EXPECT_THROW(list.Add("a"), Exception);
    list.Duplicates = TDuplicates::dupAccept;
    // Accepted, the list is A, a, b, c, so Find gives "C" at 3.
    list.Add("a");
    EXPECT_EQ(list.Count(), 4);
    int index;
    EXPECT_TRUE(list.Find("C", index));
    EXPECT_EQ(index, 3);
}

TEST(StringListTest, CommaAndDelimitedText) {
    TStringList list;
    // Spaces after a comma are dropped, a doubled quote becomes one, and ",," gives an empty item;
    // CommaText quotes only the field that needs it.
    list.SetCommaText("a, \"b c\",\"d\"\"e\",,f");
    EXPECT_EQ(list.ToStringList(), (QStringList{"a", "b c", "d\"e", "", "f"}));
    EXPECT_EQ(list.CommaText(), "a,\"b c\",\"d\"\"e\",,f");
    list.Delimiter = ';';
    list.StrictDelimiter = true;
    list.SetDelimitedText("x y;z");
    EXPECT_EQ(list.ToStringList(), (QStringList{"x y", "z"}));
}

TEST(StringListTest, FilesKeepTheirByteOrderMarkAndAnsiText) {
    TempFolder dir;
    TStringList list;
    list.Add("Kurulum başladı");
    list.SaveToFile(dir.File("u.txt"), TTextEncoding::UTF8);
    EXPECT_TRUE(dir.Read("u.txt").startsWith("\xEF\xBB\xBF"));
    list.SaveToFile(dir.File("a.txt"));
    // Without an encoding each character takes one byte, with no mark and a CRLF after the line.
    EXPECT_EQ(dir.Read("a.txt"), QByteArray("Kurulum ba" "\xFE" "lad" "\xFD" "\r\n"));
    TStringList back;
    back.LoadFromFile(dir.File("u.txt"));
    EXPECT_EQ(back[0], "Kurulum başladı");
    back.LoadFromFile(dir.File("a.txt"));
    EXPECT_EQ(back[0], "Kurulum başladı");
    list.SaveToFile(dir.File("w.txt"), TTextEncoding::Unicode);
    back.LoadFromFile(dir.File("w.txt"));
    EXPECT_EQ(back[0], "Kurulum başladı");
    EXPECT_THROW(back.LoadFromFile(dir.File("missing.txt")), Exception);
}

TEST(StringListTest, OwnedObjectsAreFreedAndChangeEventsBracketUpdates) {
    static int alive = 0;
    struct Tracked : TObject {
        Tracked() { ++alive; }
        ~Tracked() override { --alive; }
    };
    int changes = 0;
    {
        TStringList list;
        list.OwnsObjects = true;
        list.OnChange = [&](TObject*) { ++changes; };
        list.BeginUpdate();
        list.AddObject("a", new Tracked);
        list.AddObject("b", new Tracked);
        // Two adds inside the update bracket raise a single OnChange.
        list.EndUpdate();
        EXPECT_EQ(changes, 1);
        list.Delete(0);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

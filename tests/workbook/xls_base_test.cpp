/*
 * Checks the workbook core helpers one by one against fixed values: table-driven error messages,
 * colour index mapping and nearest-colour search, screen-unit conversions, BIFF string forms under
 * different code pages, tagged values, a little-endian stream, simple lists and stacks, and
 * several hash tables. The code page is a library-wide setting, so the string test changes it and
 * puts the old one back before it ends. The index map is checked against std::unordered_map
 * through long random runs, so a mismatch reports the step and key where the two first part.
 */
#include "workbook/core/ansi_string_list.h"
#include "workbook/core/easy_stream.h"
#include "workbook/core/hash_table.h"
#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"
#include "workbook/core/xls_strings.h"
#include "workbook/model/xls_workbook.h"
#include "workbook/style/virtual_data_table.h"
#include "workbook/style/xls_format.h"

#include <gtest/gtest.h>
#include <random>
#include <unordered_map>
#include <vector>

// The message comes from a per-code table; CreateWithText adds its text after that message, and
// CreateFmt fills the table's placeholder with its arguments.
TEST(XLSError, MessagesFromTheTable) {
    EXPECT_EQ(EXLSError(EXLS_NOERROR).Message(), "");
    EXPECT_EQ(EXLSError(EXLS_INVALIDHLINK).Message(), "Invalid data. Error in hyperlink.");
    EXPECT_EQ(EXLSError::CreateWithText(EXLS_BADFORMULA, "x").Message(), "Invalid formula. x");
    const EXLSError fmt = EXLSError::CreateFmt(EXLS_BADFORMULAFUNCTION, {"FOO"});
    EXPECT_EQ(fmt.Message(), "Invalid function in formula: FOO.");
    EXPECT_EQ(fmt.ErrorCode(), EXLS_BADFORMULAFUNCTION);
}

TEST(XLSFormat, ColourIndexes) {
    // BIFF 8 to 64 map to 1 to 57 by subtracting 7 (8 gives 1, 10 gives 3, 64 gives 57); 7 and 66,
    // outside that range, both come out as 1.
    EXPECT_EQ(BIFFToXLColorIndex(64), 57);
    EXPECT_EQ(BIFFToXLColorIndex(7), 1);
    EXPECT_EQ(BIFFToXLColorIndex(66), 1);
    EXPECT_EQ(XLColorIndexToBIFF(1), 8);
    EXPECT_EQ(NearestDefaultColorIndex(0x0000FF), 3); // pure red, BIFF 10
    EXPECT_EQ(XLColorIndexToBIFF(NearestDefaultColorIndex(0x0000FF)), 10);
    // Maroon is in the table twice (BIFF 16 and 37): the earlier entry wins the tie.
    EXPECT_EQ(NearestDefaultColorIndex(0x000080), 9);
    // Half-way between black (1) and navy (11), 64 from both.
    EXPECT_EQ(ColorDistance(0x400000, 0), ColorDistance(0x400000, DefaultColorOfIndex(11)));
    // With both 64 away, the result is 1 (black), so on a tie the lower index wins.
    EXPECT_EQ(NearestDefaultColorIndex(0x400000), 1);

    TXLPalette palette;
    // The palette has one colour per index from 1 to 57; index 3 gives the same pure red that
    // NearestDefaultColorIndex matched above.
    EXPECT_EQ(palette.Palette().size(), 57);
    EXPECT_EQ(palette.XLSColorIndexToColorRGB(3), 0x0000FFu);
    EXPECT_EQ(palette.XLSColorIndexToColorRGB(58), 57u);
    EXPECT_EQ(palette.ColorToXLSColorIndex(0x00FF00), 4);
    EXPECT_EQ(BorderWidthPx(bsMedium), 1);
    EXPECT_EQ(BorderWidthPx(bsMediumDashDot), 2);
}

TEST(XLSFormat, ScreenUnits) {
    const TXLSScreenUnits at96 = ScreenUnitsForDpi(96), at120 = ScreenUnitsForDpi(120);
    EXPECT_EQ(at96.DefaultColumnWidthPx, 64);
    EXPECT_EQ(at96.DefaultCommentHeightPx, 75);
    EXPECT_EQ(at120.PixelsPerChar, 9);
    EXPECT_EQ(at120.DefaultCommentWidthPx, 160);
    // Conversions run both ways for normal and for narrow columns.
    for (double px : {64.0, 100.0, 8.0})
        EXPECT_NEAR(ColumnCharsToPixels(PixelsToColumnChars(px)), px, 1e-9) << px;
}

TEST(XLSStrings, BiffStringForms) {
    // The first byte is the option flag: 0 for one byte per character, 1 for UTF-16 little-endian,
    // as the "ş" and "€" cases below show.
    EXPECT_EQ(AnsiToXLSString("Sheet1"), QByteArray("\0Sheet1", 7));
    // "ş" is one byte in the Turkish code page but above U+00FF, so the text goes out as UTF-16.
    const int old = XLSCodePage();
    SetXLSCodePage(1254);
    // U+015F goes out as the two bytes 5F 01 after the flag 1, and the "a" widens to 61 00 with
    // it.
    EXPECT_EQ(AnsiToXLSString("a\xFE"), QByteArray("\1a\0\x5F\x01", 5));
    // Upper-casing uses the code page's own table, so 0xFE becomes 0xDE there.
    EXPECT_EQ(AnsiUpperCaseBytes("abc\xFE"), QByteArray("ABC\xDE"));
    // ASCII text maps as it does beside a code page letter (the code page's own table).
    for (int b = 1; b < 0x80; ++b) {
        const QByteArray ascii(1, char(b));
        EXPECT_EQ(AnsiUpperCaseBytes(ascii), AnsiUpperCaseBytes(ascii + "\xFE").left(1)) << b;
        EXPECT_EQ(WideLowerCaseBytes(QString::fromLatin1(ascii)),
                  WideLowerCaseBytes(QString::fromLatin1(ascii) + QChar(0xDE)).left(1))
            << b;
    }
    // The compressed form is Latin-1, not the code page's bytes: "Ç" is 0x80 in code page 850.
    SetXLSCodePage(850);
    EXPECT_EQ(AnsiToXLSString("\x80"), QByteArray("\0\xC7", 2));
    SetXLSCodePage(old);
    EXPECT_EQ(CompressedToWide("\xDE\xF0", 2), QString::fromUtf8("Þð"));
    EXPECT_EQ(WideToXLSString(QString::fromUtf8("é")), QByteArray("\0\xE9", 2));
    EXPECT_EQ(WideToXLSString(QString::fromUtf8("€")), QByteArray("\1\xAC\x20", 3));
    QString w = "unchanged";
    // A compressed string leaves the target as it was; only the UTF-16 form, with flag 1, is
    // converted.
    XLSStringToWide(QByteArray("\0abc", 4), w);
    EXPECT_EQ(w, "unchanged");
    XLSStringToWide(QByteArray("\1a\0b\0", 5), w);
    EXPECT_EQ(w, "ab");
    EXPECT_EQ(ExpandCompressed("ab"), QByteArray("a\0b\0", 4));
    EXPECT_FALSE(IsCompressible(QByteArray("a\1", 2)));
    EXPECT_EQ(WideLowerCaseBytes("ABC"), "abc");
    char16_t buffer[4];
    // A buffer of 4 holds three characters and the terminator, so 3 come back and fromUtf16 stops
    // at "abc".
    EXPECT_EQ(AnsiToWideBuffer("abcdef", buffer, 4), 3);
    EXPECT_EQ(QString::fromUtf16(buffer), "abc");
}

TEST(XLSStrings, TaggedValues) {
    QByteArray data = SetTaggedValue({}, "url", "http://x");
    data = SetTaggedValue(data, "type", "1");
    EXPECT_EQ(GetTaggedValue(data, "url"), "http://x");
    EXPECT_EQ(GetTaggedValue(data, "type"), "1");
    data = SetTaggedValue(data, "url", "http://y");
    EXPECT_EQ(GetTaggedValue(data, "url"), "http://y");
    EXPECT_EQ(GetTaggedValue(data, "type"), "1");
    // Setting a tag to empty removes it outright: the data then equals data holding only the
    // "type" tag.
    data = SetTaggedValue(data, "url", "");
    EXPECT_EQ(GetTaggedValue(data, "url"), "");
    EXPECT_EQ(data, SetTaggedValue({}, "type", "1"));
}

TEST(EasyStream, LittleEndianAndShortReads) {
    TEasyStream s;
    s.WriteWord(0x1234);
    s.WriteDWord(0xA1B2C3D4);
    EXPECT_EQ(s.Data(), QByteArray("\x34\x12\xD4\xC3\xB2\xA1"));
    s.SetPosition(0);
    uint16_t w = 0;
    uint32_t d = 0;
    EXPECT_TRUE(s.ReadWord(w));
    EXPECT_EQ(w, 0x1234);
    EXPECT_TRUE(s.ReadDWord(d));
    EXPECT_EQ(d, 0xA1B2C3D4);
    EXPECT_FALSE(s.ReadWord(w));
    s.SetPosition(4);
    QByteArray str = "kept";
    // Only two bytes remain after position 4, so a 3-byte read fails and leaves both the string
    // and the position untouched.
    EXPECT_FALSE(s.ReadString(str, 3));
    EXPECT_EQ(str, "kept");
    EXPECT_EQ(s.Position(), 4);
    EXPECT_TRUE(s.ReadString(str, 2));
    EXPECT_EQ(s.ReadableSize(), 0);
}

TEST(Lists, StringListAndStacks) {
    TAnsiStringList list;
    // Add returns the new count, not the index: "a" is added second and reports 2, yet IndexOf
    // gives 1 for it.
    EXPECT_EQ(list.Add("b"), 1);
    EXPECT_EQ(list.Add("a"), 2);
    // Deleting past the end leaves the list as it was.
    list.Delete(5);
    EXPECT_EQ(list.IndexOf("a"), 1);
    // Lookup is case-sensitive.
    EXPECT_EQ(list.IndexOf("A"), -1);
    list.Sort();
    EXPECT_EQ(list.Strings(0), "a");

    TStringStack strings;
    strings.Push("x");
    strings.Push("y");
    EXPECT_TRUE(strings.AtLeast(2));
    EXPECT_EQ(strings.Pop(), "y");
    EXPECT_EQ(strings.Peek(), "x");

    TStack stack;
    int a = 1, b = 2;
    // The stack keeps the pointers it is given, so Pop and Peek return the very addresses pushed.
    stack.Push(&a);
    stack.Push(&b);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Peek(), &a);
    EXPECT_EQ(stack.Count(), 1);
}

TEST(HashTables, HashedListFollowsRemovalsAndKeyChanges) {
    EXPECT_THROW(THashTable(0), Exception);
    std::vector<QByteArray> keys = {"k0", "k1", "k2", "k3", "k4"};
    // The list reads each item's key through this callback, here the QByteArray the item points
    // at.
    THashedList list(7, [](void* item, QByteArray& key) { key = *static_cast<QByteArray*>(item); });
    for (auto& k : keys)
        list.Add(&k);
    // Removing an entry moves later ones down: k3 goes from 3 to 2 and k4 from 4 to 3.
    list.RemoveItemByKey("k2");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.IndexByKey("k3"), 2);
    EXPECT_EQ(list.IndexByKey("k4"), 3);
    EXPECT_EQ(list.IndexByKey("k2"), -1);
    EXPECT_EQ(list.ItemByKey("k0"), &keys[0]); // index 0 is found too

    // The list cannot see a key change made through the callback's source, so it is told the old
    // key to drop before the new one is found.
    const QByteArray old = keys[1];
    keys[1] = "renamed";
    list.ItemKeyChanged(1, old);
    EXPECT_EQ(list.IndexByKey("renamed"), 1);
    EXPECT_EQ(list.IndexByKey("k1"), -1);
}

// Random inserts and erases, with keys that crowd into few slots, against a plain map.
TEST(HashTables, IndexMapFollowsAPlainMap) {
    TIndexMap map;
    std::unordered_map<uint32_t, int> expected;
    std::mt19937 random(3);
    for (int step = 0; step < 20000; ++step) {
        // Keys are either below 300 or the same values shifted into the high half, so two families
        // of keys differing only in their upper bits share buckets.
        const uint32_t key = (random() % 300) << (step % 2 ? 16 : 0);
        if (random() % 3 == 0) {
            map.Erase(key);
            expected.erase(key);
        } else {
            const auto [it, stored] = expected.emplace(key, step);
            // Insert keeps an existing entry and returns its index, or -1 when the key was new,
            // which emplace mirrors by not overwriting.
            EXPECT_EQ(map.Insert(key, step), stored ? -1 : it->second);
        }
        if (step == 10000)
            map.Reserve(5000); // a rehash in the middle keeps every entry
        if (step % 500 == 0)
            for (uint32_t probe = 0; probe < 300; ++probe)
                for (const uint32_t k : {probe, probe << 16}) {
                    const auto it = expected.find(k);
                    // Each probe covers both families, 600 keys, including ones never inserted,
                    // which must give -1.
                    ASSERT_EQ(map.Find(k), it == expected.end() ? -1 : it->second) << step << " " << k;
                }
    }
    EXPECT_EQ(map.Count(), int(expected.size()));
}

// Rising keys with consecutive indexes (a sheet filled row by row), mixed with keys that go back, repeated
// keys, erases and closed gaps, against a plain map.
TEST(HashTables, IndexMapKeepsRisingRunsAndTheRestApart) {
    TIndexMap map;
    std::unordered_map<uint32_t, int> expected;
    std::mt19937 random(5);
    uint32_t next = 100;
    int index = 0;
    const auto check = [&](int step) {
        ASSERT_EQ(map.Count(), int(expected.size())) << step;
        for (const auto& [key, value] : expected)
            ASSERT_EQ(map.Find(key), value) << step << " " << key;
        // Keys 0 and 99 lie below the first rising key, 100; next and next + 7 lie at and beyond
        // the top of the run.
        for (const uint32_t absent : {0u, 99u, next, next + 7})
            ASSERT_EQ(map.Find(absent), expected.count(absent) ? expected[absent] : -1) << step;
    };
    for (int step = 0; step < 6000; ++step) {
        const unsigned action = random() % 20;
        if (action < 14) { // the next rising key
            // Rising keys step by 1 to 3, so the run has small holes that later inserts can fill.
            next += 1 + random() % 3;
            EXPECT_EQ(map.Insert(next, index), -1);
            expected[next] = index++;
        } else if (action < 17) { // a key seen before or inside the range so far
            const uint32_t key = random() % (next + 1);
            const auto [it, stored] = expected.emplace(key, index);
            EXPECT_EQ(map.Insert(key, index), stored ? -1 : it->second) << step;
            ASSERT_EQ(map.Find(key), it->second) << step;
            // The index moves on only when a new key was stored (the bool adds 0 or 1).
            index += stored;
        } else if (action < 19) {
            const uint32_t key = random() % (next + 1);
            map.Erase(key);
            expected.erase(key);
        } else if (index > 0) { // an entry left the list: indexes above it move down
            const int gap = int(random() % unsigned(index));
            for (auto it = expected.begin(); it != expected.end();)
                it = it->second == gap ? expected.erase(it) : std::next(it);
            for (auto& entry : expected)
                entry.second -= entry.second > gap;
            map.Erase([&] {
                for (uint32_t k = 0; k <= next; ++k)
                    if (map.Find(k) == gap)
                        return k;
                // When no key holds the gap index any more, erasing next + 1, a key never
                // inserted, changes nothing.
                return next + 1;
            }());
            // CloseGap shifts the map's own indexes above the gap down, matching what was just
            // done to the plain map.
            map.CloseGap(gap);
            --index;
        }
        if (step % 50 == 0)
            check(step);
    }
    check(-1);
}

// The second of two equal changes takes the remembered result; a cleared table forgets it.
TEST(HashTables, RepeatedFormatChangesGiveTheSameFormat) {
    TWorkbook book(1);
    TCells& cells = book.Sheets()[0].Cells();
    for (int round = 0; round < 2; ++round) {
        for (int col = 0; col < 3; ++col) {
            TCell* cell = cells.GetCell(round, col);
            cell->SetFontBold(true);
            cell->SetFormatStringIndex(10);
        }
        for (int col = 0; col < 3; ++col) {
            const TCell* cell = cells.FindCell(round, col);
            ASSERT_NE(cell, nullptr) << col;
            EXPECT_TRUE(cell->FontBold());
            EXPECT_EQ(cell->FormatStringIndex(), 10);
            // Equal format changes end on one shared XF index, the one column 0 got.
            EXPECT_EQ(cell->XFTableIndex(), cells.FindCell(round, 0)->XFTableIndex());
        }
        // A fresh table hands out other indexes.
        book.XFTable().Clear();
        book.XFTable().UpdateDefaultIndex();
    }
}

TEST(HashTables, VirtualDataTableSharesEqualRecords) {
    TVirtualDataTable table;
    EXPECT_EQ(table.AddItem("font-a"), 0);
    EXPECT_EQ(table.AddItem("font-b"), 1);
    EXPECT_EQ(table.AddItem("font-a"), 0);
    EXPECT_EQ(table.Count(), 2);
    // This adds even an equal record and hands out a new index, 2.
    EXPECT_EQ(table.AddItemWithDuplicates("font-a"), 2);
    // Changing to a record already held returns that record's index (1 for "font-b"); an unseen
    // one gets the next free index, 3.
    EXPECT_EQ(table.ChangeItem("font-a", "font-b"), 1);
    EXPECT_EQ(table.ChangeItem("font-b", "font-c"), 3);
    EXPECT_EQ(table.ChangeItem("font-c", "font-c"), 3);
    EXPECT_EQ(table.FindItem("nothing"), -1);
    // Bucket choice: CRC-32 from 0x0FFFFFFF without the final inversion.
    EXPECT_EQ(HashKey(""), 0x0FFFFFFFu);
}

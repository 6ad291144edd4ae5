#include "platform/medium_block.h"
#include "platform/page_store.h"
#include "workbook/biff/shared_string_table.h"
#include "workbook/core/byte_buffer.h"
#include "workbook/core/byte_writer.h"
#include "workbook/core/chunk_array.h"
#include "workbook/core/grow_array.h"
#include "workbook/file/xls_file.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string EntryOf(int Number) {
    return "entry " + std::to_string(Number);
}

// What KeepsTheBytesWhenTheyMoveIntoALargeBlock checks, with the large-page setting in force.
void CheckByteBufferInALargeBlock() {
    TByteBuffer buffer;
    QByteArray expected;
    for (int i = 0; expected.size() < (12 << 20); ++i) {
        const QByteArray piece = TestBytes(1000 + i % 5000, uint32_t(i));
        buffer.Append(piece);
        expected += piece;
    }
    EXPECT_TRUE(buffer.View() == expected);
    const char* start = buffer.Data();
    buffer.Reserve(buffer.Size() + (1 << 20));
    buffer.AppendZeros(1 << 20);
    expected += QByteArray(1 << 20, '\0');
    EXPECT_EQ(buffer.Data(), start);
    EXPECT_EQ(buffer.Take(), expected);
    EXPECT_EQ(buffer.Size(), 0);

    buffer.Reserve(16 << 20);
    buffer.Append(QByteArray("reserved large"));
    EXPECT_TRUE(buffer.View() == QByteArrayView("reserved large"));
    buffer.Clear();
    buffer.Append('x');
    EXPECT_EQ(buffer.Take(), "x");
}

} // namespace

// Records of every size up to a few hundred bytes, over many growths of the buffer.
TEST(ByteBuffer, KeepsEveryRecordAcrossGrowthAndHandsTheBytesOver) {
    TByteBuffer buffer;
    QByteArray expected;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray record = TestBytes(i % 300, uint32_t(i));
        if (i % 3 == 0) {
            buffer.Append(record);
        } else {
            char* out = buffer.Extend(record.size());
            if (!record.isEmpty())
                std::memcpy(out, record.constData(), size_t(record.size()));
        }
        expected += record;
    }
    buffer.AppendZeros(7);
    buffer.Append('x');
    expected += QByteArray(7, '\0') + 'x';
    ASSERT_EQ(buffer.Size(), expected.size());
    EXPECT_TRUE(buffer.View() == expected);

    EXPECT_EQ(buffer.Take(), expected);
    EXPECT_EQ(buffer.Size(), 0);
    buffer.Append(QByteArray("again"));
    EXPECT_EQ(buffer.Take(), "again");
}

TEST(ByteBuffer, ReservedRoomTakesAppendsInPlace) {
    TByteBuffer buffer;
    buffer.Reserve(4096);
    const char* start = buffer.Data();
    for (int i = 0; i < 4096; ++i)
        buffer.Append(char(i));
    EXPECT_EQ(buffer.Data(), start);
    EXPECT_EQ(buffer.Take().size(), 4096);
}

// Blocks of every medium size at once: each is a power of two of at least what was asked, on a 64 KB
// boundary, and none overlaps another; given back and taken again, over several large blocks, they stay
// whole.
TEST(MediumBlock, BlocksOfEverySizeAreWholeAndApart) {
    for (int round = 0; round < 3; ++round) {
        std::vector<TMediumBlock> blocks;
        for (int i = 0; i < 40; ++i) {
            const size_t asked = TMediumBlock::SmallestSize / 2 + size_t(i % 9) * 100000;
            blocks.emplace_back(asked);
            const TMediumBlock& block = blocks.back();
            ASSERT_GE(block.Capacity(), std::min(asked, TMediumBlock::LargestSize));
            EXPECT_LE(block.Capacity(), TMediumBlock::LargestSize);
            EXPECT_EQ(block.Capacity() & (block.Capacity() - 1), 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % TMediumBlock::SmallestSize, 0u);
            std::memset(block.Data(), i + 1, block.Capacity());
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            const TMediumBlock& block = blocks[i];
            const std::string expected(block.Capacity(), char(i + 1));
            ASSERT_EQ(std::memcmp(block.Data(), expected.data(), expected.size()), 0) << round << " " << i;
        }
        // Every other one back, and the rest moved: the moved ones keep their bytes.
        for (size_t i = 0; i < blocks.size(); i += 2)
            blocks[i] = TMediumBlock();
        TMediumBlock moved = std::move(blocks[1]);
        EXPECT_EQ(blocks[1].Data(), nullptr);
        EXPECT_EQ(moved.Data()[moved.Capacity() - 1], char(2));
    }
}

// Values pushed one by one pass from the heap through medium blocks into a large block and stay as
// they were, with large pages on and off (where a large block's room is made ready as it is reached);
// a chunked table of strings does the same through its slabs.
TEST(GrowArray, ValuesSurviveEveryKindOfBlock) {
    constexpr uint32_t Count = 2000000; // 8 MB of values
    const bool largePages = TPageStore::LargePages();
    for (const bool on : {true, false}) {
        TPageStore::SetLargePages(on);
        TGrowArray<uint32_t> values;
        for (uint32_t i = 0; i < Count; ++i)
            values.push_back(i * 7u);
        uint32_t* more = values.extend(3 << 20); // past the room made ready so far
        std::fill(more, more + (3 << 20), 5u);
        for (uint32_t i = 0; i < Count; ++i)
            ASSERT_EQ(values[i], i * 7u) << i;
        TGrowArray<uint32_t> moved = std::move(values);
        EXPECT_EQ(moved.size(), Count + (3 << 20));
        EXPECT_EQ(moved[Count - 1], (Count - 1) * 7u);
        EXPECT_EQ(moved.back(), 5u);
    }
    TPageStore::SetLargePages(largePages);

    TGrowArray<uint64_t> zeroed;
    zeroed.assign_zeroed(20000); // a medium block, perhaps one used before
    EXPECT_EQ(std::count(zeroed.begin(), zeroed.end(), 0u), 20000);

    TChunkArray<QString> texts;
    for (int i = 0; i < 60000; ++i)
        texts.emplace_back() = QString::number(i);
    for (int i = 0; i < 60000; ++i)
        ASSERT_EQ(texts[size_t(i)], QString::number(i)) << i;

    // Reserved, then filled past the reservation: the slab sized to the rest of it is followed by more.
    TChunkArray<uint64_t> reserved;
    reserved.reserve(70001);
    for (uint64_t i = 0; i < 150000; ++i)
        reserved.emplace_back() = i * 3;
    for (uint64_t i = 0; i < 150000; ++i)
        ASSERT_EQ(reserved[size_t(i)], i * 3) << i;
}

// Past a megabyte the bytes move into a large block: what was written before and after the move stays,
// a reservation holds its place, and Take hands over a copy; with large pages off as well, where a large
// block's room is made ready as it is reached.
TEST(ByteBuffer, KeepsTheBytesWhenTheyMoveIntoALargeBlock) {
    const bool largePages = TPageStore::LargePages();
    for (const bool on : {true, false}) {
        TPageStore::SetLargePages(on);
        SCOPED_TRACE(on ? "large pages on" : "large pages off");
        CheckByteBufferInALargeBlock();
    }
    TPageStore::SetLargePages(largePages);
}

// Every value little-endian, a length patched in after its contents, and a UTF-16 string with its
// count and option byte.
TEST(ByteWriter, WritesLittleEndianAndPatchesLengthsInPlace) {
    TByteWriter out;
    out.Byte(0xAB).Word(0x1234);
    const int length = out.Size();
    out.DWord(0).Double(1.0).Zeros(2).Bytes(QByteArrayView("xy")).WideString16(QString::fromUtf8("Ağ"));
    out.PatchDWord(length, uint32_t(out.Size() - length - 4));
    out.PatchWord(1, 0xBEEF);
    const QByteArray expected = QByteArray::fromHex("ab efbe 13000000 000000000000f03f 0000 7879"
                                                    "0200 01 4100 1f01");
    EXPECT_EQ(out.Data().toHex(), expected.toHex());
    EXPECT_EQ(out.Take(), expected);
    EXPECT_EQ(out.Size(), 0);
}

// Entries that are alike but not equal: empty, prefixes, an inner zero, the same bytes in another
// order, and lengths around a machine word.
TEST(SharedStringTable, EqualBytesShareAnIndexAndAnyDifferenceGetsANewOne) {
    const std::vector<std::string> entries = {"",
                                              std::string(1, '\0'),
                                              "a",
                                              "ab",
                                              "ba",
                                              std::string("a\0b", 3),
                                              "abcdefg",
                                              "abcdefgh",
                                              "abcdefghi",
                                              "abcdefgi",
                                              "bbcdefgh",
                                              std::string(16, 'z'),
                                              std::string(17, 'z')};
    TSharedStringTable table;
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(table.IndexOf(entries[i]), i) << i;
    for (size_t i = entries.size(); i-- > 0;)
        EXPECT_EQ(table.IndexOf(entries[i]), i) << i;
    ASSERT_EQ(table.Count(), int(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(table.Entry(int(i)) == QByteArrayView(entries[i].data(), qsizetype(entries[i].size())))
            << i;
}

// Many more entries than the first table holds: every growth keeps the numbers found so far.
TEST(SharedStringTable, ManyEntriesKeepTheirNumbersThroughGrowth) {
    constexpr int Count = 50000;
    TSharedStringTable table;
    qsizetype bytes = 0;
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(table.IndexOf(EntryOf(i)), uint32_t(i));
        bytes += qsizetype(EntryOf(i).size());
        if (i % 7 == 0) {
            ASSERT_EQ(table.IndexOf(EntryOf(i / 2)), uint32_t(i / 2));
        }
    }
    EXPECT_EQ(table.Count(), Count);
    EXPECT_EQ(table.ByteSize(), bytes);
    for (int i = 0; i < Count; i += 997)
        EXPECT_TRUE(table.Entry(i) == QByteArrayView(QByteArray::fromStdString(EntryOf(i)))) << i;
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.IndexOf(EntryOf(5)), 0u);
}

// A rich string whose formatting runs do not fit in the shared-string record: the runs go on in a
// continuation record without a width byte, and the strings after it are still found.
TEST(XLSWriter, RichStringRunsGoOnInContinuationRecords) {
    constexpr int Length = 4000;
    const QString text(Length, QChar('a'));
    const auto rangesOf = [](const QString& Style) {
        QString format;
        for (int i = 1; i < Length; i += 4)
            format += QStringLiteral("%1-%2").arg(i).arg(i + 1) + Style;
        return format;
    };
    TXLSFile file;
    TCells& cells = file.Workbook().Sheets()[0].Cells();
    cells.GetCell(0, 0)->SetValue(text);
    cells.GetCell(0, 0)->SetRichFormat(rangesOf("(style:b;);"));
    cells.GetCell(1, 0)->SetValue(QStringLiteral("tail"));
    cells.GetCell(2, 0)->SetValue(QStringLiteral("aa")); // how one bold range reads back
    cells.GetCell(2, 0)->SetRichFormat("1-2(style:b;);");
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    file.SaveToStream(out);

    TXLSFile read;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    read.OpenStream(&in);
    const TCells& readCells = read.Workbook().Sheets()[0].Cells();
    for (int row = 0; row < 3; ++row)
        ASSERT_NE(readCells.FindCell(row, 0), nullptr) << row;
    const QString oneRange = readCells.FindCell(2, 0)->RichFormat();
    ASSERT_TRUE(oneRange.startsWith("1-2(")) << oneRange.toStdString();
    EXPECT_EQ(readCells.FindCell(0, 0)->Value().toString(), text);
    EXPECT_TRUE(readCells.FindCell(0, 0)->RichFormat() == rangesOf(oneRange.mid(3))); // too long to print
    EXPECT_EQ(readCells.FindCell(1, 0)->Value().toString(), "tail");

    if (!QFile::exists("/usr/bin/python3") ||
        RunTool("/usr/bin/python3", {"-c", "import xlrd, olefile"}).ExitCode != 0)
        GTEST_SKIP() << "python3-xlrd or python3-olefile is not installed";
    QTemporaryFile saved;
    ASSERT_TRUE(saved.open());
    saved.write(bytes);
    saved.close();
    const char* script =
        "import sys, olefile, xlrd\n"
        "stream = olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
        "sheet = xlrd.open_workbook(file_contents=stream, formatting_info=True).sheet_by_index(0)\n"
        "runs = sheet.rich_text_runlist_map[(0, 0)]\n"
        "print(len(sheet.cell_value(0, 0)), len(runs), runs[-1][0], sheet.cell_value(1, 0))\n";
    const TToolResult result = RunTool("/usr/bin/python3", {"-c", script, saved.fileName()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(result.Out.trimmed(), QByteArray("4000 2000 3998 tail"));
}

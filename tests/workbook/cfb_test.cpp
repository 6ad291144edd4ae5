/*
 * Tests the compound-file layer by building images from a map of stream paths to bytes, reading
 * them back through TCFile and comparing the maps. Helpers flatten a file's storage tree into such
 * a map, write a map into a TCFile, and save an in-memory file as bytes. Other helpers read and
 * write little-endian words at fixed header and directory offsets, so tests can damage an image or
 * rearrange its sectors. Cases cover round trips in memory and on disk, red-black sibling trees,
 * streams large enough to need extra table sectors, and exchange with the olefile and gsf tools.
 * They also cover hand-built 4096-byte-sector images, error codes and messages for damaged or
 * missing files, stream access and chunked copying.
 */
#include "support/temp_folder.h"
#include "workbook/cfb/cfb_reader.h"
#include "workbook/cfb/cfile.h"
#include "workbook_test_util.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using TStreamMap = std::map<QString, QByteArray>;

// Every stream under a storage by its path ("a/b").
void CollectStreams(const TCFileStorage& storage, const QString& prefix, TStreamMap& out) {
    // Each item is either a stream or a storage: any item that is not a TCFileStream is treated as
    // a storage and descended into.
    for (int i = 0; i < storage.Count(); ++i) {
        TCFileItem* item = storage.Items(i);
        // Children of the root get bare names, and nested items get "/"-joined paths such as
        // "Dir/Sub/Deep".
        const QString path = prefix + QString::fromLatin1(item->Name());
        if (auto* stream = dynamic_cast<TCFileStream*>(item))
            out[path] = stream->Data();
        else
            CollectStreams(*static_cast<TCFileStorage*>(item), path + "/", out);
    }
}

TStreamMap Streams(const TCFile& file) {
    TStreamMap map;
    CollectStreams(*file.Root(), QString(), map);
    return map;
}

// Sizes around the mini stream and sector limits, a nested storage and an empty stream.
TStreamMap SampleStreams() {
    TStreamMap map;
    // 63/64/65 straddle one 64-byte mini sector, 4095/4096/4097 straddle the 4096-byte cutoff
    // between mini and regular streams, and 100000 spans many 512-byte sectors.
    const qsizetype sizes[] = {1, 63, 64, 65, 4095, 4096, 4097, 100000};
    // Each size gets its own seed (s1 gets 1 … s100000 gets 8), so no two streams hold the same
    // bytes.
    uint32_t seed = 1;
    for (qsizetype size : sizes)
        map[QStringLiteral("s%1").arg(size)] = TestBytes(size, seed++);
    map["Empty"] = QByteArray();
    // Inner and Sub/Deep share the storage Dir, so AddStreams must find Dir again rather than add
    // it twice.
    map["Dir/Inner"] = TestBytes(300, 99);
    map["Dir/Sub/Deep"] = TestBytes(5000, 98);
    return map;
}

void AddStreams(TCFile& file, const TStreamMap& map) {
    // std::map iterates in key order, so "Dir/Inner" creates Dir before "Dir/Sub/Deep" looks it
    // up.
    for (const auto& [path, data] : map) {
        TCFileStorage* storage = file.Root();
        const QStringList parts = path.split(u'/');
        for (int i = 0; i + 1 < parts.size(); ++i) {
            // Every part but the last names a storage: an existing item is reused, otherwise a new
            // storage is added under the current one.
            TCFileItem* found = storage->FindItem(parts[i].toLatin1());
            storage =
                found ? static_cast<TCFileStorage*>(found) : storage->AddNewStorage(parts[i].toLatin1());
        }
        TCFileStream* stream = storage->AddNewStream(parts.last().toLatin1());
        // A zero-length write may report false, so a false result is accepted only for empty data.
        ASSERT_TRUE(stream->WriteBytes(data.constData(), int32_t(data.size())) || data.isEmpty());
    }
}

QByteArray InMemoryImage(const TStreamMap& map) {
    // The file lives only in memory, and SaveLockBytesToStream copies its whole image into the
    // buffer, which is returned as the file's bytes.
    TCFile file(cfCreateNewInMemory, QString());
    AddStreams(file, map);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    file.SaveLockBytesToStream(out);
    return out.data();
}

// Returns the code of the ECFileError thrown while opening the image, or 255 when it opens, which
// the tests use as their "no error" value.
TCFileErrorCode OpenError(const QByteArray& image) {
    QBuffer in;
    in.setData(image);
    in.open(QIODevice::ReadOnly);
    try {
        // The file is built and destroyed inside the try, so only errors from opening are
        // observed.
        TCFile file(in);
    } catch (const ECFileError& e) {
        return e.ErrorCode();
    }
    return TCFileErrorCode(255);
}

// Reads a little-endian 32-bit word at a byte offset; the caller keeps at + 4 within b.
uint32_t Get32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}

void Put32(QByteArray& b, qsizetype at, uint32_t v) {
    qToLittleEndian(v, b.data() + at);
}

// Sector n begins after the 512-byte header, so sector 0 is at 512 and sector 3 at 2048; this
// holds only for 512-byte sectors.
qsizetype SectorAt(uint32_t sector) {
    return (qsizetype(sector) + 1) * 512;
}

// Offset of the sector-table entry of a sector (files of one table sector).
qsizetype FatEntryAt(const QByteArray& image, uint32_t sector) {
    // Header word 0x4C names the first table sector, whose entry n is at 4 * n: table sector 2 and
    // sector 5 give 1536 + 20 = 1556. Only sectors below 128 are covered.
    return SectorAt(Get32(image, 0x4C)) + 4 * qsizetype(sector);
}

// Black height of a sibling tree, or -1 when it breaks a red-black rule.
int BlackHeight(const QByteArray& dir, uint32_t id, bool parentRed) {
    // 0xFFFFFFFF means no sibling, and an empty subtree counts as one black leaf.
    if (id == 0xFFFFFFFF)
        return 1;
    // Directory entries are 128 bytes each, so an id indexes straight into dir.
    const char* e = dir.constData() + qsizetype(id) * 128;
    // The colour byte is 0 for red and 1 for black, and a red node under a red parent breaks the
    // tree.
    const bool red = e[0x43] == 0;
    if (red && parentRed)
        return -1;
    // The left sibling id is at 0x44 and the right at 0x48.
    const int left = BlackHeight(dir, qFromLittleEndian<uint32_t>(e + 0x44), red);
    const int right = BlackHeight(dir, qFromLittleEndian<uint32_t>(e + 0x48), red);
    if (left < 0 || left != right)
        return -1;
    // A black node with two empty subtrees gives 1 + 1 = 2, and a red one gives 1.
    return left + (red ? 0 : 1);
}

} // namespace

// One map is checked three ways: an in-memory image read back, a disk file written and committed,
// and the same path reopened as new but released without a commit.
TEST(CompoundFile, WritesAndReadsBackTreeAndContents) {
    const TStreamMap map = SampleStreams();
    QBuffer in;
    in.setData(InMemoryImage(map));
    in.open(QIODevice::ReadOnly);
    TCFile file(in);
    EXPECT_EQ(Streams(file), map);

    TempFolder folder;
    const QString path = folder.File("disk.cfb");
    {
        TCFile disk(cfCreateNew, path);
        AddStreams(disk, map);
        // Commit on the root writes the file before it leaves scope; the second open of the path
        // depends on it.
        disk.Root()->Commit();
    }
    EXPECT_EQ(Streams(TCFile(cfCreateFromFile, path)), map);
    {
        // Creating anew over the existing path must not disturb the file until a commit.
        TCFile dropped(cfCreateNew, path);
        AddStreams(dropped, {{"Other", QByteArray("x")}});
    } // released without a commit: the file on disk stays as it was, and nothing is left beside it
    EXPECT_EQ(Streams(TCFile(cfCreateFromFile, path)), map);
    // Hidden files are listed too, so any temporary left beside disk.cfb would fail the check.
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"disk.cfb"}));
}

TEST(CompoundFile, SiblingTreesAreRedBlack) {
    // For each count, the root's children must form a red-black tree whose top entry is black.
    for (int count : {1, 2, 3, 4, 5, 8, 13, 40}) {
        TStreamMap map;
        for (int i = 0; i < count; ++i)
            map[QStringLiteral("n%1").arg(i)] = QByteArray(10, 'x');
        const QByteArray image = InMemoryImage(map);
        // With the root there are count + 1 entries at four per 512-byte sector, so count 40 needs
        // (40 + 4) / 4 = 11 sectors and count 1 needs 1. The bytes are taken as consecutive
        // sectors from the directory start.
        const QByteArray dir = image.mid(SectorAt(Get32(image, 0x30)), 512 * ((count + 4) / 4));
        // Entry 0 is the root, and its child field at 0x4C is the top of the sibling tree.
        const uint32_t top = Get32(dir, 0x4C);
        EXPECT_EQ(dir[qsizetype(top) * 128 + 0x43], 1) << count;
        EXPECT_GT(BlackHeight(dir, top, false), 0) << count;
    }
}

// 9 MiB is 18432 sectors of 512 bytes, and at 128 entries per table sector that takes 144 table
// sectors. That is more than the 109 the header can list, so the header's table count at 0x2C
// exceeds 109 and the extra table count at 0x48 is at least 1.
TEST(CompoundFile, LargeStreamGetsExtraTableSectors) {
    TStreamMap map{{"Big", TestBytes(9 * 1024 * 1024, 7)}, {"Small", TestBytes(10, 8)}};
    const QByteArray image = InMemoryImage(map);
    EXPECT_GT(Get32(image, 0x2C), 109u);
    EXPECT_GE(Get32(image, 0x48), 1u);
    QBuffer in;
    in.setData(image);
    in.open(QIODevice::ReadOnly);
    // Reading back has to follow the extra table to find the table sectors past the first 109.
    EXPECT_EQ(Streams(TCFile(in)), map);
}

TStreamMap ImageStreams(const QByteArray& image) {
    QBuffer in;
    in.setData(image);
    in.open(QIODevice::ReadOnly);
    return Streams(TCFile(in));
}

// The image with its one extra table sector moved to sector 0, where some writers put it: the two
// sectors trade places, and the sector table, the chain starts and the header follow them.
QByteArray WithExtraTableAtSectorZero(QByteArray image) {
    // The extra table start from 0x44; the image used has one extra table sector.
    const uint32_t moved = Get32(image, 0x44);
    std::vector<uint32_t> fatSectors;
    // The 109 header slots come first, then the first 127 words of the extra sector (its last word
    // links to the next extra sector), cut to the table count at 0x2C.
    for (int i = 0; i < 109; ++i)
        fatSectors.push_back(Get32(image, 0x4C + 4 * i));
    for (int i = 0; i < 127; ++i)
        fatSectors.push_back(Get32(image, SectorAt(moved) + 4 * i));
    fatSectors.resize(Get32(image, 0x2C));
    // Sector s has its entry in table sector s / 128 at offset 4 * (s % 128): sector 300 is in
    // fatSectors[2] at offset 176.
    const auto entry = [&](uint32_t sector) {
        return SectorAt(fatSectors[sector / 128]) + 4 * (sector % 128);
    };
    const uint32_t sectors = uint32_t(image.size() / 512 - 1);
    // Sector 0's contents will move to sector moved, so every chain link that named sector 0 now
    // names moved.
    for (uint32_t sector = 0; sector < sectors; ++sector)
        if (Get32(image, entry(sector)) == 0)
            Put32(image, entry(sector), moved);
    // The two table entries trade values, so sector 0 takes moved's entry and moved takes the next
    // link that sector 0 had.
    const uint32_t firstNext = Get32(image, entry(0));
    Put32(image, entry(0), Get32(image, entry(moved)));
    Put32(image, entry(moved), firstNext);
    // The walk follows the directory chain until an end mark, which is at least sectors, and
    // visits four entries per sector.
    for (uint32_t dir = Get32(image, 0x30); dir < sectors; dir = Get32(image, entry(dir)))
        for (int e = 0; e < 4; ++e) {
            const qsizetype at = SectorAt(dir) + 128 * e;
            // Only the root (type 5) and streams of at least 4096 bytes start in regular sectors;
            // smaller streams start in the mini stream, where 0 means mini sector 0 and stays.
            const bool regular =
                image[at + 0x42] == 5 || (image[at + 0x42] == 2 && Get32(image, at + 0x78) >= 4096);
            if (regular && Get32(image, at + 0x74) == 0)
                Put32(image, at + 0x74, moved);
        }
    // The 512-byte contents of sector 0 and sector moved are swapped last, after every table and
    // directory read done above.
    const QByteArray first = image.mid(SectorAt(0), 512);
    image.replace(SectorAt(0), 512, image.mid(SectorAt(moved), 512));
    image.replace(SectorAt(moved), 512, first);
    Put32(image, 0x44, 0);
    return image;
}

// A header that gives 0 as the start of the extra table chain reads as one with the end-of-chain mark:
// ignored while the header lists every table sector, followed when the chain does start at sector 0.
TEST(CompoundFile, ExtraTableStartOfZeroReadsAlike) {
    const TStreamMap small = SampleStreams();
    QByteArray image = InMemoryImage(small);
    // The small image has no extra table, so its start is the end-of-chain mark; writing 0 there
    // must change nothing, since the 109 header slots already list the whole table.
    ASSERT_EQ(Get32(image, 0x44), 0xFFFFFFFEu);
    Put32(image, 0x44, 0);
    EXPECT_EQ(ImageStreams(image), small);

    const TStreamMap large{{"Big", TestBytes(9 * 1024 * 1024, 7)}, {"Small", TestBytes(10, 8)}};
    // Here the extra table really does start at sector 0, so the reader must follow a start of 0.
    const QByteArray atZero = WithExtraTableAtSectorZero(InMemoryImage(large));
    EXPECT_EQ(Get32(atZero, 0x44), 0u);
    EXPECT_EQ(ImageStreams(atZero), large);
}

TEST(CompoundFile, PeersReadWhatWeWrite) {
    TStreamMap map = SampleStreams();
    // The 8 MiB stream adds extra table sectors to the image the tools read.
    map["Huge"] = TestBytes(8 * 1024 * 1024, 5);
    TempFolder folder;
    const QString path = folder.Write("peer.cfb", InMemoryImage(map));

    // The script prints one line per stream: its path joined by "/", its length and its MD5 hex
    // digest, matching the lines built from the map below.
    const char* script = "import olefile, sys, hashlib\n"
                         "ole = olefile.OleFileIO(sys.argv[1])\n"
                         "for e in ole.listdir(streams=True, storages=False):\n"
                         "    d = ole.openstream(e).read()\n"
                         "    print('/'.join(e), len(d), hashlib.md5(d).hexdigest())\n";
    const TToolResult ole = RunTool("/usr/bin/python3", {"-c", script, path});
    // The test is skipped when python3 cannot start or olefile is not installed.
    if (!ole.Started || ole.Err.contains("No module named"))
        GTEST_SKIP() << "python3-olefile is not installed";
    ASSERT_EQ(ole.ExitCode, 0) << ole.Err.toStdString();
    QStringList expected;
    for (const auto& [name, data] : map)
        expected << QStringLiteral("%1 %2 %3")
                        .arg(name)
                        .arg(data.size())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    QStringList seen = QString::fromUtf8(ole.Out).split(u'\n', Qt::SkipEmptyParts);
    // Both lists are sorted the same case-insensitive way, so the order in which olefile lists
    // streams does not matter.
    expected.sort(Qt::CaseInsensitive);
    seen.sort(Qt::CaseInsensitive);
    EXPECT_EQ(seen, expected);

    const TToolResult list = RunTool("gsf", {"list", path});
    if (!list.Started)
        GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    // Stream lines read "f [<date> <time>] <size> <path>".
    std::map<QString, qsizetype> listed;
    // Only lines whose first field is "f" are streams; the size is the next-to-last field and the
    // path the last, whether or not a date and time come between.
    for (const QString& line : QString::fromUtf8(list.Out).split(u'\n')) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 3 && fields[0] == "f")
            listed[fields.last()] = fields[fields.size() - 2].toLongLong();
    }
    for (const auto& [name, data] : map) {
        // operator[] yields 0 for a name gsf did not list.
        EXPECT_EQ(listed[name], data.size()) << name.toStdString();
        // gsf cat writes the stream's bytes to its output, which must equal the data byte for
        // byte.
        const TToolResult cat = RunTool("gsf", {"cat", path, name});
        EXPECT_EQ(cat.Out, data) << name.toStdString();
    }
}

TEST(CompoundFile, ReadsFilesMadeByGsf) {
    TempFolder folder;
    // 100 and 4000 bytes fit in the mini stream, 5000 needs regular sectors, and 9000000 needs
    // about 17578 sectors and so more than 109 table sectors.
    const TStreamMap map{{"tiny", TestBytes(100, 1)},
                         {"mini", TestBytes(4000, 2)},
                         {"regular", TestBytes(5000, 3)},
                         {"large", TestBytes(9000000, 4)}};
    QStringList args{"createole", folder.File("gsf.ole")};
    for (const auto& [name, data] : map)
        args << folder.Write(name, data);
    const TToolResult made = RunTool("gsf", args);
    if (!made.Started)
        GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    EXPECT_EQ(Streams(TCFile(cfCreateFromFile, folder.File("gsf.ole"))), map);
}

TEST(CompoundFile, Reads4096ByteSectors) {
    // Sector 0 the table, 1 the directory, 2-3 a regular stream, 4 the mini stream, 5 the mini table.
    QByteArray image(4096 * 7, '\0');
    // With 4096-byte sectors the header fills a whole first sector, so sector n starts at (n + 1)
    // * 4096, and the image holds the header plus sectors 0–5.
    const auto sector = [](int n) { return qsizetype(n + 1) * 4096; };
    std::memcpy(image.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Version 0x3E/4 and byte order 0xFFFE; sector shift 12 gives 2^12 = 4096-byte sectors and
    // mini shift 6 gives 64-byte mini sectors.
    qToLittleEndian<uint16_t>(0x3E, image.data() + 0x18);
    qToLittleEndian<uint16_t>(4, image.data() + 0x1A);
    qToLittleEndian<uint16_t>(0xFFFE, image.data() + 0x1C);
    qToLittleEndian<uint16_t>(12, image.data() + 0x1E);
    qToLittleEndian<uint16_t>(6, image.data() + 0x20);
    // One directory sector, one table sector, the directory at sector 1, a 4096-byte mini cutoff,
    // one mini table sector at sector 5, and no extra table.
    Put32(image, 0x28, 1);
    Put32(image, 0x2C, 1);
    Put32(image, 0x30, 1);
    Put32(image, 0x38, 4096);
    Put32(image, 0x3C, 5);
    Put32(image, 0x40, 1);
    Put32(image, 0x44, 0xFFFFFFFE);
    // Header slot 0 names sector 0 as the only table sector, and the other 108 slots are unused.
    for (int i = 0; i < 109; ++i)
        Put32(image, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    // Sector 0 is marked as a table sector, sector 1 ends the directory chain, 2 links to 3 for
    // Big, and 3, 4 and 5 each end a one-sector chain.
    const uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 3, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE};
    for (int i = 0; i < 1024; ++i)
        Put32(image, sector(0) + 4 * i, i < 6 ? fat[i] : 0xFFFFFFFF);
    // Small's 100 bytes take two 64-byte mini sectors, 0 then 1.
    for (int i = 0; i < 1024; ++i)
        Put32(image, sector(5) + 4 * i, i == 0 ? 1 : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF);
    // Big's 6000 bytes reach the 4096 cutoff and fill sectors 2–3, while Small's 100 bytes go in
    // the mini stream at sector 4.
    const QByteArray big = TestBytes(6000, 11), small = TestBytes(100, 12);
    std::memcpy(image.data() + sector(2), big.constData(), size_t(big.size()));
    std::memcpy(image.data() + sector(4), small.constData(), size_t(small.size()));
    // Writes one 128-byte entry: a UTF-16 name, its length in bytes with the terminator ("Big"
    // gives 8), the type, black colour, no left sibling, then right sibling, child, start and
    // size.
    const auto entry = [&](int id, const QString& name, int type, uint32_t child, uint32_t right,
                           uint32_t start, uint32_t size) {
        char* e = image.data() + sector(1) + id * 128;
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian<uint16_t>(name[i].unicode(), e + 2 * i);
        qToLittleEndian<uint16_t>(uint16_t((name.size() + 1) * 2), e + 0x40);
        e[0x42] = char(type);
        e[0x43] = 1;
        qToLittleEndian<uint32_t>(0xFFFFFFFF, e + 0x44);
        qToLittleEndian<uint32_t>(right, e + 0x48);
        qToLittleEndian<uint32_t>(child, e + 0x4C);
        qToLittleEndian<uint32_t>(start, e + 0x74);
        qToLittleEndian<uint32_t>(size, e + 0x78);
    };
    // The root holds the 128-byte mini stream at sector 4, and its child Big has Small as its
    // right sibling.
    entry(0, "Root Entry", 5, 1, 0xFFFFFFFF, 4, 128);
    entry(1, "Big", 2, 0xFFFFFFFF, 2, 2, uint32_t(big.size()));
    entry(2, "Small", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, uint32_t(small.size()));
    // The rest of the 32 entries a 4096-byte sector holds are left empty.
    for (int id = 3; id < 32; ++id)
        entry(id, QString(), 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);

    QBuffer in;
    in.setData(image);
    in.open(QIODevice::ReadOnly);
    const TStreamMap expected{{"Big", big}, {"Small", small}};
    EXPECT_EQ(Streams(TCFile(in)), expected);
}

TEST(CompoundFile, DamagedFilesRaiseErrors) {
    // In name order the root's children are Big then Small, which gives the entry offsets below.
    const QByteArray good = InMemoryImage({{"Small", TestBytes(200, 1)}, {"Big", TestBytes(9000, 2)}});
    // The undamaged image must open, so each failure below comes from its own damage.
    ASSERT_EQ(OpenError(good), TCFileErrorCode(255));
    const uint32_t dirSector = Get32(good, 0x30);
    const qsizetype dir = SectorAt(dirSector);
    // Directory order: root, then the root's children in name order (Big, Small).
    const qsizetype bigEntry = dir + 128, smallEntry = dir + 256;
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        TCFileErrorCode error;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated header", [](QByteArray& b) { b.truncate(300); }, ECFILE_CREATE_DOCFILE,
         "truncated header"},
        {"empty", [](QByteArray& b) { b.clear(); }, ECFILE_CREATE_DOCFILE, "truncated header"},
        {"bad signature", [](QByteArray& b) { b[0] = 'X'; }, ECFILE_CREATE_DOCFILE, "not a compound file"},
        {"bad sector size", [](QByteArray& b) { b[0x1E] = 20; }, ECFILE_CREATE_DOCFILE, "bad sector size"},
        {"table count past the file", [](QByteArray& b) { Put32(b, 0x2C, 100000); }, ECFILE_CREATE_DOCFILE,
         "sector table size past the file"},
        {"table sector past the file", [](QByteArray& b) { Put32(b, 0x4C, 77777); }, ECFILE_CREATE_DOCFILE,
         "sector table past the file"},
        {"extra table chain loops",
         [](QByteArray& b) {
             // Claims 300 table sectors so the extra chain is read, points it at sector 0 and pads
             // the file so the claimed size fits, then fills sector 0's 127 slots with the real
             // table sector.
             const uint32_t fatSector = Get32(b, 0x4C);
             Put32(b, 0x2C, 300);
             Put32(b, 0x44, 0);
             b.append(QByteArray(512 * 300, '\0'));
             for (int i = 0; i < 127; ++i)
                 Put32(b, SectorAt(0) + 4 * i, fatSector);
             // The link word at offset 508 names sector 0 itself, so the extra chain never ends.
             Put32(b, SectorAt(0) + 508, 0);
         },
         ECFILE_CREATE_DOCFILE, "broken chain of extra"},
        {"directory chain loops", [&](QByteArray& b) { Put32(b, FatEntryAt(b, dirSector), dirSector); },
         ECFILE_CREATE_DOCFILE, "runs into itself"},
        {"directory past the file", [](QByteArray& b) { Put32(b, 0x30, 5000); }, ECFILE_CREATE_DOCFILE,
         "chain past the file"},
        {"first entry not the root", [&](QByteArray& b) { b[dir + 0x42] = 2; }, ECFILE_CREATE_DOCFILE,
         "not the root"},
        {"sibling tree loops", [&](QByteArray& b) { Put32(b, smallEntry + 0x44, 2); }, ECFILE_CREATE_DOCFILE,
         "broken directory tree"},
        {"child points back at the root", [&](QByteArray& b) { Put32(b, bigEntry + 0x48, 0); },
         ECFILE_CREATE_DOCFILE, "broken directory tree"},
        {"mini stream size past the file", [&](QByteArray& b) { Put32(b, dir + 0x78, 1 << 30); },
         ECFILE_CREATE_DOCFILE, "stream size past the file"},
        {"stream size past the file", [&](QByteArray& b) { Put32(b, bigEntry + 0x78, 1 << 30); },
         ECFILE_OPEN_STREAM, "stream size past the file"},
        {"stream chain loops",
         [&](QByteArray& b) {
             // Big spans consecutive sectors from its start, and linking its second sector back to
             // the first closes a loop.
             const uint32_t start = Get32(b, bigEntry + 0x74);
             Put32(b, FatEntryAt(b, start + 1), start);
         },
         ECFILE_OPEN_STREAM, "runs into itself"},
        {"stream shares sectors with the directory",
         [&](QByteArray& b) { Put32(b, bigEntry + 0x74, dirSector); }, ECFILE_OPEN_STREAM,
         "runs into itself"},
        {"mini stream size past the mini stream", [&](QByteArray& b) { Put32(b, smallEntry + 0x78, 4000); },
         ECFILE_OPEN_STREAM, "past the mini stream"},
        {"mini chain starts past the mini stream", [&](QByteArray& b) { Put32(b, smallEntry + 0x74, 1000); },
         ECFILE_OPEN_STREAM, "mini sector chain past"},
    };
    // Each case damages a fresh copy and checks both TCFile's error code and, when TCfbReader
    // throws, that its message contains the reason.
    for (const Case& c : cases) {
        QByteArray bad = good;
        c.damage(bad);
        EXPECT_EQ(OpenError(bad), c.error) << c.name;
        try {
            // If Read does not throw, the message check is skipped for that case.
            TCfbReader::Read(bad.constData(), bad.size());
        } catch (const ECfbFormatError& e) {
            EXPECT_TRUE(e.Message().contains(c.reason)) << c.name << ": " << e.what();
        }
    }
}

// A file that is not there says so; one that is there and no sound compound file says it is damaged.
TEST(CompoundFile, OpeningErrorsAndMessages) {
    TempFolder folder;
    const QString damaged =
        QStringLiteral("Can not open the file: it is damaged or is no Excel 97-2003 workbook");
    const struct {
        QString path;
        TCFileErrorCode code;
        QString message;
    } files[] = {
        {folder.Write("plain.txt", "this is not a compound file at all"), ECFILE_OPEN_DOCFILE,
         damaged + " (truncated header)"},
        {folder.Write("empty.xls", ""), ECFILE_OPEN_DOCFILE, damaged + " (truncated header)"},
        {folder.Write("text.xls", QByteArray(2000, 'x')), ECFILE_OPEN_DOCFILE,
         damaged + " (not a compound file)"},
        {folder.File("missing.xls"), ECFILE_OPEN_DOCFILE,
         "Can not open a file (probably it is already opened or does not exist)"},
    };
    // Opening by path reports ECFILE_OPEN_DOCFILE, with the reason in parentheses after the
    // damaged-file message and a separate message for a missing file.
    for (const auto& f : files) {
        try {
            TCFile file(cfCreateFromFile, f.path);
            ADD_FAILURE() << "opened " << f.path.toStdString();
        } catch (const ECFileError& e) {
            EXPECT_EQ(e.ErrorCode(), f.code);
            EXPECT_EQ(e.Message(), f.message);
        }
    }
    QBuffer notCfb;
    notCfb.setData(QByteArray(2000, 'x'));
    notCfb.open(QIODevice::ReadOnly);
    try {
        TCFile file(notCfb);
        ADD_FAILURE() << "opened a stream that is no compound file";
    } catch (const ECFileError& e) {
        // A stream that is no compound file gives ECFILE_CREATE_DOCFILE rather than the code used
        // for paths.
        EXPECT_EQ(e.ErrorCode(), ECFILE_CREATE_DOCFILE);
        EXPECT_EQ(e.Message(), damaged + " (not a compound file)");
    }
    EXPECT_THROW(TCFile(cfCreateNew, folder.File("no/such/folder/x.xls")), ECFileError);
}

TEST(CompoundFile, StorageNamesAndStreamAccess) {
    TCFile file(cfCreateNewInMemory, QString());
    TCFileStream* stream = file.Root()->AddNewStream("Workbook");
    // FindItem ignores case, so every spelling finds the one stream.
    for (const char* name : {"WORKBOOK", "workbook", "WorkBook"})
        EXPECT_EQ(file.Root()->FindItem(name), stream) << name;
    EXPECT_EQ(file.Root()->FindItem("Book"), nullptr);

    const auto createError = [&](const QByteArray& name) {
        try {
            file.Root()->AddNewStream(name);
        } catch (const ECFileError& e) {
            return e.ErrorCode();
        }
        return TCFileErrorCode(255);
    };
    // A name differing only in case is a duplicate; 32 characters are too many, an empty name is
    // refused, and 31 characters are accepted.
    EXPECT_EQ(createError("WORKBOOK"), ECFILE_CREATE_STREAM);
    EXPECT_EQ(createError(QByteArray(32, 'a')), ECFILE_CREATE_STREAM);
    EXPECT_EQ(createError(""), ECFILE_CREATE_STREAM);
    EXPECT_EQ(createError(QByteArray(31, 'a')), TCFileErrorCode(255));

    const QByteArray data = TestBytes(5000, 3);
    ASSERT_TRUE(stream->WriteBytes(data.constData(), 5000));
    EXPECT_EQ(stream->Size(), 5000);
    stream->SetPosition(4900);
    QByteArray buffer(1024, '\0');
    // A read at 4900 for 1024 bytes succeeds with the 100 bytes left and leaves the position at
    // the end.
    EXPECT_TRUE(stream->ReadBytes(buffer.data(), 1024));
    EXPECT_EQ(stream->Position(), 5000);
    EXPECT_EQ(buffer.left(100), data.right(100));
    // At the end of the stream, or with a null buffer, ReadBytes reports false.
    EXPECT_FALSE(stream->ReadBytes(buffer.data(), 1024));
    EXPECT_FALSE(stream->ReadBytes(nullptr, 4));
    // Origin 2 counts from the end (5000 − 10 = 4990) and origin 1 from the current position (4990
    // + 5 = 4995).
    EXPECT_EQ(stream->Seek(-10, 2), 4990);
    EXPECT_EQ(stream->Seek(5, 1), 4995);
    EXPECT_THROW(stream->SetPosition(-1), ECFileError);

    // Patching in place, as the writer does with sheet offsets.
    stream->SetPosition(2);
    // The word is written little-endian over bytes 2–5 without changing the size.
    ASSERT_TRUE(stream->WriteDWord(0x11223344));
    EXPECT_EQ(stream->Data().mid(2, 4), QByteArray("\x44\x33\x22\x11"));
    EXPECT_EQ(stream->Size(), 5000);
}

TEST(CompoundFile, OpenedFilesAreReadOnly) {
    QBuffer in;
    in.setData(InMemoryImage({{"Workbook", TestBytes(100, 1)}}));
    in.open(QIODevice::ReadOnly);
    TCFile file(in);
    auto* stream = static_cast<TCFileStream*>(file.Root()->FindItem("Workbook"));
    // A file opened from a stream refuses writes to its streams and throws on adding items.
    EXPECT_FALSE(stream->WriteByte(1));
    EXPECT_THROW(file.Root()->AddNewStream("Other"), ECFileError);
}

namespace {
// Counts the pieces a copy goes through.
class TCountingBuffer : public QBuffer {
public:
    int Reads = 0, Writes = 0;

protected:
    qint64 readData(char* data, qint64 size) override {
        const qint64 got = QBuffer::readData(data, size);
        // Only reads that return data are counted, so the final zero-byte read at the end is not.
        Reads += got > 0;
        return got;
    }
    qint64 writeData(const char* data, qint64 size) override {
        ++Writes;
        return QBuffer::writeData(data, size);
    }
};
} // namespace

TEST(CompoundFile, ImageCopiedInPiecesOf100000Bytes) {
    QByteArray image = InMemoryImage({{"Workbook", TestBytes(240000, 1)}});
    ASSERT_GT(image.size(), 200000);
    ASSERT_LE(image.size(), 300000);
    TCountingBuffer in;
    in.setData(image);
    // Unbuffered makes every read reach readData directly, so a 200000–300000-byte image copied in
    // 100000-byte pieces takes exactly 3 reads.
    in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    TCFile file(in);
    EXPECT_EQ(in.Reads, 3);
    ASSERT_NE(file.LockBytes(), nullptr);
    // LockBytes holds the whole image read from the buffer, byte for byte.
    EXPECT_EQ(*file.LockBytes(), image);

    TCountingBuffer out;
    out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    file.SaveLockBytesToStream(out);
    // Saving writes the image back in the same 3 pieces.
    EXPECT_EQ(out.Writes, 3);
    EXPECT_EQ(out.data(), image);
}

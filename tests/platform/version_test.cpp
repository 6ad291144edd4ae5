/*
 * Tests TFileVersionInfo and the helpers that read version data from programs: a PE version
 * resource written by TPeWriter, and an ELF section .qzversion holding a marker followed by
 * NUL-ended name/value pairs. Round trips check string items and fixed version numbers for both
 * header widths, and an outside Python reader confirms the written resource. Empty, foreign,
 * truncated, looping and damaged inputs must give no result rather than read outside the bytes.
 * BuildElf makes small ELF images in memory so FromBytes can parse them without a file.
 */
#include "platform/version.h"
#include "support/pe_writer.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

const TPeWriter::TItems kItems{{"CompanyName", "Korventa"},
                               {"FileDescription", "Brivan Kurulum Ağı — şğüİı"},
                               {"FileVersion", "26.02.03.7"},
                               {"ProductVersion", "  26.02.03  "},
                               {"Comments", ""}};

TPeWriter Writer(bool pe32Plus = false) {
    TPeWriter w(QStringLiteral("26.2.3.7"), kItems);
    w.ProductVersion = {26, 2, 3, 0};
    w.Pe32Plus = pe32Plus;
    return w;
}

// A little-endian ELF file with the sections .qzversion (given content) and .shstrtab.
QByteArray BuildElf(bool elf64, const QByteArray& versionSection) {
    // Section names: ".qzversion" starts at offset 1 and ".shstrtab" at 12, the offsets given to
    // sections 1 and 2 below; offset 0 is the empty name of the null section 0.
    const QByteArray names(QByteArray("\0.qzversion\0.shstrtab\0", 22));
    const qsizetype headerSize = elf64 ? 64 : 52, entrySize = elf64 ? 64 : 40;
    QByteArray b(headerSize, '\0');
    b.replace(0, 4,
              "\x7f"
              "ELF");
    b[4] = elf64 ? 2 : 1;
    b[5] = 1;
    b[6] = 1;
    const qsizetype versionAt = b.size();
    b += versionSection;
    const qsizetype namesAt = b.size();
    b += names;
    // The section table is aligned to 8 after the contents, e.g. 42 bytes so far puts it at 48.
    const qsizetype tableAt = (b.size() + 7) / 8 * 8;
    b.resize(tableAt + 3 * entrySize, '\0');
    auto put16 = [&](qsizetype at, uint16_t v) { qToLittleEndian(v, b.data() + at); };
    auto putWord = [&](qsizetype at, uint64_t v) {
        elf64 ? qToLittleEndian(v, b.data() + at) : qToLittleEndian(uint32_t(v), b.data() + at);
    };
    // Section table offset, entry size, three entries, and entry 2 as the names section.
    putWord(elf64 ? 0x28 : 0x20, tableAt);
    put16(elf64 ? 0x3A : 0x2E, entrySize);
    put16(elf64 ? 0x3C : 0x30, 3);
    put16(elf64 ? 0x3E : 0x32, 2);
    auto section = [&](int index, uint32_t name, uint32_t type, qsizetype offset, qsizetype size) {
        qsizetype at = tableAt + index * entrySize;
        qToLittleEndian(name, b.data() + at);
        qToLittleEndian(type, b.data() + at + 4);
        putWord(at + (elf64 ? 24 : 16), offset);
        putWord(at + (elf64 ? 32 : 20), size);
    };
    section(1, 1, 1, versionAt, versionSection.size()); // PROGBITS
    section(2, 12, 3, namesAt, names.size());           // STRTAB
    return b;
}

// sizeof counts the implicit final NUL, so three NULs follow "trelk9" and the reader must stop
// there with exactly two items.
constexpr char kEmbeddedText[] = "QZVERSIONINFO\0ProductVersion\0"
                                 "26.02.03\0InternalName\0trelk9\0\0"; // padding after the pairs
const QByteArray kEmbedded(kEmbeddedText, sizeof(kEmbeddedText));

} // namespace

TEST(FileVersionInfo, PeRoundTripBothWidths) {
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        TempFolder dir;
        QString path = Writer(plus).WriteTo(dir.File("setup.exe"));
        auto info = TFileVersionInfo::Read(path);
        ASSERT_TRUE(info);
        // Items keep their order, the empty Comments value and the spaces around ProductVersion.
        EXPECT_EQ(info->Items, kItems);
        EXPECT_TRUE(info->HasFixedInfo);
        EXPECT_EQ(TFileVersionInfo::PartsText(info->FileVersion), "26.2.3.7");
        EXPECT_EQ(TFileVersionInfo::PartsText(info->ProductVersion), "26.2.3.0");
        EXPECT_EQ(info->FileType, 1u);
        EXPECT_EQ(info->Language, 0x0409);
        EXPECT_EQ(info->CodePage, 1200);
        // Value looks names up ignoring case and returns the text untouched.
        EXPECT_EQ(info->Value("productversion"), "  26.02.03  ");
        // ReadVersionString trims the value and gives "" for a name not present.
        EXPECT_EQ(ReadVersionString(path, "ProductVersion"), "26.02.03");
        EXPECT_EQ(ReadVersionString(path, "LegalCopyright"), "");
        EXPECT_EQ(ExeFormatOfFile(path), TExeFormat::Pe);
    }
}

// An independent reader must see the same resource as ours.
TEST(FileVersionInfo, PefileReadsTheWrittenProgram) {
    const QString python = QStringLiteral("/usr/bin/python3");
    // A non-zero exit means the module cannot be imported.
    if (QProcess::execute(python, {"-c", "import pefile"}) != 0)
        GTEST_SKIP() << "python3-pefile is not installed (apt-get install python3-pefile)";
    TempFolder dir;
    QString path = Writer().WriteTo(dir.File("setup.exe"));
    const char* script = R"(
import json, sys, pefile
pe = pefile.PE(sys.argv[1])
f = pe.VS_FIXEDFILEINFO[0]
items = []
for info in pe.FileInfo[0]:
    if info.Key == b'StringFileInfo':
        for table in info.StringTable:
            items += [[k.decode('utf-8'), v.decode('utf-8')] for k, v in table.entries.items()]
print(json.dumps({'file': [f.FileVersionMS, f.FileVersionLS], 'product': [f.ProductVersionMS, f.ProductVersionLS],
                  'items': items}))
)";
    QProcess p;
    p.start(python, {"-c", script, path});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_EQ(o["file"].toArray(), QJsonArray({(26 << 16) | 2, (3 << 16) | 7}));
    EXPECT_EQ(o["product"].toArray(), QJsonArray({(26 << 16) | 2, 3 << 16}));
    TPeWriter::TItems items;
    for (const QJsonValue& v : o["items"].toArray())
        items.append({v[0].toString(), v[1].toString()});
    EXPECT_EQ(items, kItems);
}

TEST(FileVersionInfo, StringTableOfTheFirstTranslation) {
    TPeWriter w;
    // Two tables with different languages; the translation decides which one Value reads, the
    // first one serving when none is written, and a translation naming no table gives empty values
    // but still sets Language.
    w.Tables = {{0x0409, 1200, {{"ProductVersion", "english"}}},
                {0x041F, 1254, {{"ProductVersion", "türkçe"}}}};
    struct Case {
        const char* name;
        std::optional<std::pair<uint16_t, uint16_t>> translation;
        bool writeTranslation;
        QString expected;
        uint16_t language;
    };
    for (const Case& c :
         {Case{"translation names the second table", std::pair<uint16_t, uint16_t>(0x041F, 1254), true,
               "türkçe", 0x041F},
          Case{"no translation: first table", std::nullopt, false, "english", 0x0409},
          Case{"translation without table", std::pair<uint16_t, uint16_t>(0x0407, 1252), true, "", 0x0407}}) {
        SCOPED_TRACE(c.name);
        w.Translation = c.translation;
        w.WriteTranslation = c.writeTranslation;
        auto info = TFileVersionInfo::FromBytes(w.Build());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Value("ProductVersion"), c.expected);
        EXPECT_EQ(info->Language, c.language);
    }
}

TEST(FileVersionInfo, FilesWithoutVersionGiveNothing) {
    TempFolder dir;
    TPeWriter bare = Writer();
    bare.WithVersion = false;
    QByteArray mzOnly("MZ");
    // 0x40 bytes of DOS header whose PE offset at 0x3C is zero, pointing back at "MZ" where no PE
    // signature stands.
    mzOnly.resize(0x40, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"empty", {}},
                 {"text", "hello, this is not a program\n"},
                 {"MZ without PE header", mzOnly},
                 {"PE without resources", bare.Build()},
                 {"ELF without .qzversion", BuildElf(true, {})},
                 {"ELF section without magic", BuildElf(true, QByteArray("VERSION\0a\0b\0", 12))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = dir.Write("f.bin", c.bytes);
        EXPECT_FALSE(TFileVersionInfo::Read(path));
        // Every case gives no info and an empty string rather than throwing.
        EXPECT_EQ(ReadVersionString(path, "ProductVersion"), "");
    }
    EXPECT_FALSE(TFileVersionInfo::Read(dir.File("missing.exe")));
    EXPECT_FALSE(TFileVersionInfo::Read(dir.Path()));       // a folder
    // This test program itself.
    EXPECT_FALSE(TFileVersionInfo::Read("/proc/self/exe")); // a real ELF program without the section
    EXPECT_EQ(ExeFormatOfFile("/proc/self/exe"), TExeFormat::Elf);
}

TEST(FileVersionInfo, EmbeddedElfVersionBothClasses) {
    for (bool elf64 : {true, false}) {
        SCOPED_TRACE(elf64 ? "ELF64" : "ELF32");
        auto info = TFileVersionInfo::FromBytes(BuildElf(elf64, kEmbedded));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Items,
                  (TPeWriter::TItems{{"ProductVersion", "26.02.03"}, {"InternalName", "trelk9"}}));
        EXPECT_FALSE(info->HasFixedInfo);
    }
    // a value cut off without its NUL is dropped, the complete pairs stay
    auto cut = TFileVersionInfo::FromBytes(BuildElf(true, kEmbedded.left(55)));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->Items, (TPeWriter::TItems{{"ProductVersion", "26.02.03"}}));
}

// Resource directories whose entries point back into the tree, and blocks with lying lengths.
TEST(FileVersionInfo, LoopsAndLyingLengthsGiveNothing) {
    const QByteArray good = Writer().Build();
    const qsizetype rsrc = 0x400; // headers 0x200, code 0x200
    // The version block starts 0x58 into the resource section; its first 16-bit field is its
    // length.
    const qsizetype version = rsrc + 0x58;
    auto patched32 = [&](qsizetype at, uint32_t v) {
        QByteArray b = good;
        qToLittleEndian(v, b.data() + at);
        return b;
    };
    auto patched16 = [&](qsizetype at, uint16_t v) {
        QByteArray b = good;
        qToLittleEndian(v, b.data() + at);
        return b;
    };
    // Directory entries with the high bit set name a subdirectory, so 0x80000000 points at the
    // root and 0x80000018 at the entry's own directory, making cycles. 0x3C holds the PE header
    // offset; with that header at 0x80, +6 is the section count and +24+96+16 the resource entry
    // of the PE32 data directory.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"language entry points at the root", patched32(rsrc + 0x44, 0x80000000u)},
        {"name directory points at itself", patched32(rsrc + 0x2C, 0x80000018u)},
        {"type entry points past the file", patched32(rsrc + 0x14, 0x80FFFFF0u)},
        {"data entry past the file", patched32(rsrc + 0x48, 0x7FFFFFF0u)},
        {"data size past the file", patched32(rsrc + 0x4C, 0x7FFFFFF0u)},
        {"resource directory outside every section", patched32(0x80 + 24 + 96 + 16, 0x9000)},
        {"no sections", patched16(0x80 + 6, 0)},
        {"root block longer than the resource", patched16(version, 0xFFFF)},
        {"root block shorter than its header", patched16(version, 4)},
        {"PE header offset past the file", patched32(0x3C, 0xFFFFFFF0u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each must end with no result, not loop or read past the bytes.
        EXPECT_FALSE(TFileVersionInfo::FromBytes(c.bytes));
    }
}

// Every cut of a file and every single damaged byte must give either nothing or a sound result.
TEST(FileVersionInfo, TruncatedAndDamagedFilesAreSafe) {
    struct Sample {
        const char* name;
        QByteArray bytes;
    } samples[] = {
        {"PE32", Writer().Build()}, {"PE32+", Writer(true).Build()}, {"ELF", BuildElf(true, kEmbedded)}};
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        const auto full = TFileVersionInfo::FromBytes(s.bytes);
        ASSERT_TRUE(full);
        for (qsizetype n = 0; n < s.bytes.size(); ++n) {
            QByteArray prefix = s.bytes.left(n); // an own buffer, so that reads past it are caught by tools
            auto info = TFileVersionInfo::FromBytes(prefix);
            if (info) {
                // A cut can still parse, e.g. when only trailing bytes go, but must never yield
                // more items than the whole file.
                ASSERT_LE(info->Items.size(), full->Items.size()) << "cut at " << n;
            }
        }
        for (qsizetype at = 0; at < s.bytes.size(); ++at)
            for (char v : {'\0', '\xFF', '\x80'}) {
                QByteArray damaged = s.bytes;
                // Zero, all bits set and the high bit alone at every offset; the result is
                // ignored, and only a crash or a sanitizer report fails the case.
                damaged[at] = v;
                (void)TFileVersionInfo::FromBytes(damaged);
            }
    }
}

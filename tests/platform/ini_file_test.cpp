/*
 * Checks TMemIniFile, which holds an ini file as lines in memory until UpdateFile writes them, and
 * TIniFile, which writes every change to disk at once. Loading and saving keep comments, text
 * lines, spacing and line ends byte for byte. Reads match section and key names without regard to
 * case and trim values; writes change a line in place or append a new one. Files are read by BOM,
 * as UTF-8 falling back to the system code page, or as told, and are written in the chosen
 * encoding. TurkishCodePage pins the system page to 1254 for the encoding tests and restores it
 * afterwards.
 */
#include "platform/codepage.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// The ANSI cases are written in windows-1254 whatever the machine's setting.
class TurkishCodePage {
public:
    // Changes the process-wide code page; the destructor restores the value held in FOld.
    TurkishCodePage() { SetSystemCodePage(1254); }
    ~TurkishCodePage() { SetSystemCodePage(FOld); }

private:
    // Member initializers run before the constructor body, so this captures the page in effect
    // before the switch to 1254.
    int FOld = SystemCodePage();
};

// A file with everything a hand-edited ini holds: lines before the first section, comments of both
// kinds, lines without "=", blank lines, odd spacing, mixed case and a section with an empty name.
const QByteArray Sample = "; written by hand\r\n"
                          "orphan=before any section\r\n"
                          "[Ayar]\r\n"
                          "InstallType=2\r\n"
                          "  Folder = C:\\Korventa\\Brivan9\\  \r\n"
                          "# a hash comment\r\n"
                          "Quoted=\"a b\"\r\n"
                          "just some text\r\n"
                          "Empty=\r\n"
                          "\r\n"
                          "[Foreign]\r\n"
                          "Key=Value\r\n"
                          "\r\n"
                          "[]\r\n"
                          "Report=1\r\n";

// Nothing is changed, so the saved bytes must match the sample exactly, including CR LF line ends,
// comment lines and the line without '='.
TEST(MemIniFile, LoadAndSaveKeepTheFileAsItIs) {
    TempFolder temp;
    const QString path = temp.Write("settings.ini", Sample);
    TMemIniFile ini(path);
    ini.UpdateFile();
    EXPECT_EQ(temp.Read("settings.ini"), Sample);
}

TEST(MemIniFile, ReadsIgnoreCaseTrimAndDoNotUnquote) {
    TempFolder temp;
    TMemIniFile ini(temp.Write("settings.ini", Sample));
    // Section and key names match without regard to case. The Folder value loses its outer spaces
    // but keeps its trailing backslash.
    EXPECT_EQ(ini.ReadString("AYAR", "installtype", "x"), "2");
    EXPECT_EQ(ini.ReadString("ayar", "FOLDER", "x"), "C:\\Korventa\\Brivan9\\");
    // Quotes are part of the value and are not stripped.
    EXPECT_EQ(ini.ReadString("Ayar", "Quoted", "x"), "\"a b\"");
    EXPECT_EQ(ini.ReadString("Ayar", "Empty", "x"), "");
    EXPECT_EQ(ini.ReadString("Ayar", "Missing", "x"), "x");
    EXPECT_EQ(ini.ReadString("Nope", "Key", "x"), "x");
    // Lines before the first section belong to no section; "[]" is a section of its own.
    EXPECT_EQ(ini.ReadString("", "orphan", "x"), "x");
    EXPECT_EQ(ini.ReadString("", "Report", "x"), "1");
    // Sections are listed in file order, with the empty name last; the lines before the first
    // header get no entry.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Ayar", "Foreign", ""}));
    // Lists keys spelled as in the file; the comment lines and the text line without '=' are not
    // keys.
    EXPECT_EQ(ini.ReadSection("ayar"), QStringList({"InstallType", "Folder", "Quoted", "Empty"}));
    EXPECT_EQ(ini.ReadSectionValues("Foreign"), QStringList({"Key=Value"}));
    EXPECT_TRUE(ini.SectionExists("FOREIGN"));
    EXPECT_TRUE(ini.ValueExists("Ayar", "empty"));
    // A line with no '=' is not a key, even when asked for by its whole text.
    EXPECT_FALSE(ini.ValueExists("Ayar", "just some text"));
    EXPECT_EQ(ini.FileName(), temp.File("settings.ini"));
}

TEST(MemIniFile, WritesChangeLinesInPlaceAndAppendNewOnes) {
    TempFolder temp;
    const QString path = temp.Write("settings.ini", Sample);
    TMemIniFile ini(path);
    ini.WriteString("AYAR", "installtype", "3");     // keeps the file's spelling and position
    ini.WriteString("Ayar", "NewKey", "yeni değer"); // after the last non-blank line of the section
    ini.WriteInteger("Extra", "Count", 7);           // a new section at the end
    // DeleteKey also matches without regard to case. It leaves [Foreign] present but empty, with
    // its blank line.
    ini.DeleteKey("Foreign", "KEY");
    ini.UpdateFile();
    // The new key goes before the blank line that ends [Ayar], and a blank line is put before the
    // new [Extra]. Every line ends in CR LF.
    const QByteArray expected = "; written by hand\r\n"
                                "orphan=before any section\r\n"
                                "[Ayar]\r\n"
                                "InstallType=3\r\n"
                                "  Folder = C:\\Korventa\\Brivan9\\  \r\n"
                                "# a hash comment\r\n"
                                "Quoted=\"a b\"\r\n"
                                "just some text\r\n"
                                "Empty=\r\n"
                                "NewKey=yeni değer\r\n"
                                "\r\n"
                                "[Foreign]\r\n"
                                "\r\n"
                                "[]\r\n"
                                "Report=1\r\n"
                                "\r\n"
                                "[Extra]\r\n"
                                "Count=7\r\n";
    EXPECT_EQ(temp.Read("settings.ini"), expected);
    // A fresh reader finds the non-ASCII value, so the file was written in a form that opening it
    // reads back.
    EXPECT_EQ(TMemIniFile(path).ReadString("ayar", "newkey", ""), QStringLiteral("yeni değer"));
}

TEST(MemIniFile, NewFileGetsSectionsWithoutLeadingBlankLine) {
    TempFolder temp;
    TMemIniFile ini(temp.File("new.ini"));
    ini.WriteString("A", "x", "1");
    ini.WriteString("B", "y", "2");
    ini.WriteString("A", "z", "3");
    ini.UpdateFile();
    // Only sections after the first get a blank line before them. The later write to A joins A's
    // lines instead of starting a second [A].
    EXPECT_EQ(temp.Read("new.ini"), QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"));
}

TEST(MemIniFile, EncodingsOnRead) {
    TurkishCodePage codePage;
    TempFolder temp;
    const QString turkish = QStringLiteral("Dosya ğüşıöç");
    struct Case {
        const char* name;
        QByteArray bytes;
        TIniEncoding encoding;
    };
    // Every case holds the same section, key and value, so one check fits all of them. The cases
    // are a BOM, plain UTF-8, ANSI bytes read under Auto, forced ANSI, UTF-16 with a BOM, and lone
    // CR line ends. The 38 bytes are the literal's 19 UTF-16 units without its terminator.
    const Case cases[] = {
        {"bom", "\xEF\xBB\xBF[S]\r\nK=" + turkish.toUtf8(), TIniEncoding::Auto},
        {"utf8", "[S]\nK=" + turkish.toUtf8(), TIniEncoding::Auto},
        {"ansi fallback", "[S]\nK=Dosya \xF0\xFC\xFE\xFD\xF6\xE7", TIniEncoding::Auto},
        {"ansi", "[S]\nK=Dosya \xF0\xFC\xFE\xFD\xF6\xE7", TIniEncoding::Ansi},
        {"utf16 bom",
         QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"[S]\r\nK=Dosya ğüşıöç"), 38),
         TIniEncoding::Auto},
        {"lone CR", "[S]\rK=" + turkish.toUtf8() + "\r", TIniEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemIniFile ini(temp.Write(QString("%1.ini").arg(c.name), c.bytes), c.encoding);
        EXPECT_EQ(ini.ReadString("S", "K", ""), turkish);
        // Two lines, the header and the key, whatever the line ends are; a trailing CR adds no
        // empty line.
        EXPECT_EQ(ini.GetStrings().size(), 2);
    }
}

TEST(MemIniFile, EncodingsOnWrite) {
    TurkishCodePage codePage;
    TempFolder temp;
    const QString value = QStringLiteral("ğ");
    struct Case {
        TIniEncoding encoding;
        QByteArray bytes;
    };
    // Auto and Utf8 both write UTF-8 without a BOM, Utf8Bom adds one, and Ansi uses the system
    // page, here 1254.
    const Case cases[] = {
        {TIniEncoding::Auto, "[S]\r\nK=\xC4\x9F\r\n"},
        {TIniEncoding::Utf8, "[S]\r\nK=\xC4\x9F\r\n"},
        {TIniEncoding::Utf8Bom, "\xEF\xBB\xBF[S]\r\nK=\xC4\x9F\r\n"},
        {TIniEncoding::Ansi, "[S]\r\nK=\xF0\r\n"},
    };
    for (const Case& c : cases) {
        // The cast lets SCOPED_TRACE print the enum class value.
        SCOPED_TRACE(int(c.encoding));
        TMemIniFile ini(temp.File("w.ini"), c.encoding);
        // w.ini remains from the previous case and was read when the object was opened, so Clear
        // drops those lines first.
        ini.Clear();
        ini.WriteString("S", "K", value);
        ini.UpdateFile();
        EXPECT_EQ(temp.Read("w.ini"), c.bytes);
    }
}

TEST(MemIniFile, TypedValues) {
    TempFolder temp;
    TMemIniFile ini(temp.Write("t.ini", "[N]\n"
                                        "dec= -7 \nhex=0x1F\ndollar=$10\nword=abc\nnone=\nhuge=99999999999\n"
                                        "one=1\nzero=0\ntwo=2\n"
                                        "f=3.5\nfcomma=2,5\nfbad=1.2.3\n"
                                        "d0=0\nd1=45000.5\ndtext=15.03.2023 12:30:00\n"));
    // ReadInteger takes decimal text with spaces, as well as 0x and $ hex. Plain text, an empty
    // value, a value past int range and a missing key all give the default 99.
    const struct {
        const char* key;
        int value;
    } integers[] = {{"dec", -7},  {"hex", 31},  {"dollar", 16}, {"word", 99},
                    {"none", 99}, {"huge", 99}, {"gone", 99}};
    for (const auto& c : integers)
        EXPECT_EQ(ini.ReadInteger("N", c.key, 99), c.value) << c.key;

    EXPECT_TRUE(ini.ReadBool("N", "one", false));
    EXPECT_FALSE(ini.ReadBool("N", "zero", true));
    // 2 reads as true, so a number other than 1 also counts as on.
    EXPECT_TRUE(ini.ReadBool("N", "two", false));
    EXPECT_TRUE(ini.ReadBool("N", "word", true));

    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 3.5);
    // Both '.' and ',' are accepted as the decimal separator; a second separator makes the value
    // unreadable and gives the default.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "fcomma", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "fbad", -1), -1);

    const TDateTime fallback = -1;
    // Numbers are taken directly as TDateTime values, while text in day.month.year form is parsed
    // as a date and time.
    EXPECT_EQ(ini.ReadDateTime("N", "d0", fallback), 0);
    EXPECT_EQ(ini.ReadDateTime("N", "d1", fallback), 45000.5);
    EXPECT_EQ(DateTimeToQDateTime(ini.ReadDateTime("N", "dtext", fallback)),
              QDateTime(QDate(2023, 3, 15), QTime(12, 30)));
    EXPECT_EQ(ini.ReadDateTime("N", "word", fallback), fallback);

    ini.WriteBool("W", "b", true);
    ini.WriteFloat("W", "f", 0.1);
    ini.WriteFloat("W", "big", 1e20);
    ini.WriteFloat("W", "small", -1.5e-7);
    ini.WriteDateTime("W", "d", 46056.59375);
    // Floats are written with '.' and a capital E exponent, and a bool is written as 1.
    EXPECT_EQ(ini.ReadSectionValues("W"),
              QStringList({"b=1", "f=0.1", "big=1E20", "small=-1.5E-7", "d=46056.59375"}));
    // Fifteen digits keep a date-time to the millisecond.
    const QDateTime moment(QDate(2026, 2, 3), QTime(14, 15, 16, 789));
    ini.WriteDateTime("W", "d", QDateTimeToDateTime(moment));
    EXPECT_EQ(DateTimeToQDateTime(ini.ReadDateTime("W", "d", fallback)), moment);
}

TEST(MemIniFile, SectionOperationsAndStrings) {
    TempFolder temp;
    TMemIniFile ini(temp.Write("s.ini", Sample));
    // EraseSection matches the name without regard to case and removes the whole section.
    ini.EraseSection("foreign");
    EXPECT_EQ(ini.ReadSections(), QStringList({"Ayar", ""}));
    // A string holding CR LF is split into separate lines.
    ini.SetStrings({"[X]", "a=1\r\nb=2"});
    EXPECT_EQ(ini.GetStrings(), QStringList({"[X]", "a=1", "b=2"}));
    EXPECT_EQ(ini.ReadString("x", "B", ""), "2");
    // Lines read and set back stay as they were, empty lines at the end included.
    for (const QStringList& lines : {QStringList{"[X]", "a=1", ""}, QStringList{"", "[X]", "", ""}, QStringList{""}}) {
        ini.SetStrings(lines);
        EXPECT_EQ(ini.GetStrings(), lines);
        ini.SetStrings(ini.GetStrings());
        EXPECT_EQ(ini.GetStrings(), lines);
    }
    ini.Clear();
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_TRUE(ini.GetStrings().isEmpty());

    // Rename without reload keeps the contents for the new name; with reload reads the new file.
    ini.WriteString("Y", "k", "v");
    // Without a reload, the in-memory [Y] stays and is saved under the new name.
    ini.Rename(temp.File("copy.ini"), false);
    ini.UpdateFile();
    EXPECT_EQ(temp.Read("copy.ini"), QByteArray("[Y]\r\nk=v\r\n"));
    // With a reload, the contents come from s.ini and replace [Y].
    ini.Rename(temp.File("s.ini"), true);
    EXPECT_EQ(ini.ReadString("Ayar", "InstallType", ""), "2");
}

TEST(MemIniFile, FailedSaveRaisesAndMissingFileStartsEmpty) {
    TempFolder temp;
    // A file that cannot be read starts with no sections. The error appears only when UpdateFile
    // cannot create the file in a missing folder and throws Exception.
    TMemIniFile ini(temp.File("no/such/folder/x.ini"));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    ini.WriteString("A", "b", "c");
    EXPECT_THROW(ini.UpdateFile(), Exception);
}

TEST(IniFile, EveryWriteReachesTheDiskAtOnce) {
    TempFolder temp;
    const QString path = temp.Write("dsa.ini", "[DSA]\r\nFirst=1\r\n");
    // TIniFile writes on each call, so the file is checked after every change without calling
    // UpdateFile.
    TIniFile ini(path);
    ini.WriteBool("DSA", "Second", false);
    EXPECT_EQ(temp.Read("dsa.ini"), QByteArray("[DSA]\r\nFirst=1\r\nSecond=0\r\n"));
    ini.DeleteKey("DSA", "First");
    EXPECT_EQ(temp.Read("dsa.ini"), QByteArray("[DSA]\r\nSecond=0\r\n"));
    ini.EraseSection("DSA");
    // Erasing the last section leaves an empty file, not a blank line.
    EXPECT_EQ(temp.Read("dsa.ini"), QByteArray());
}

} // namespace

// Documents in blob fields of a real SQLite database; the stored bytes are checked with Python's zlib.
#include "data/blob_document.h"
#include "data/db/field.h"
#include "data/db/qz_memory_data.h"
#include "data/desktop_opener.h"
#include "data/qz_ad_query.h"
#include "data/zlib_stream.h"
#include "db/db_test_support.h"
#include "db_fixture.h"
#include "desktop_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// DOKUMAN has the compression flag, size, name and link-code columns. ESKI lacks ZIPLI_DOSYA and
// BAGKODU, for the tests of tables without them.
const char* const BlobSchema = R"(
CREATE TABLE DOKUMAN (ID INTEGER PRIMARY KEY AUTOINCREMENT, DOSYA BLOB, ZIPLI_DOSYA INTEGER,
                      DOSYA_KAPASITE INTEGER, DOSYAADI VARCHAR(80), BAGKODU VARCHAR(20));
CREATE TABLE ESKI (ID INTEGER PRIMARY KEY AUTOINCREMENT, DOSYA BLOB, DOSYAADI VARCHAR(80), OZELKODU VARCHAR(20));
)";

// Random bytes barely compress, so their stored size stays near the file size, which the
// size-limit test relies on.
QByteArray Random(int Size) {
    QByteArray bytes(Size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Repeated lines compress very well. The counter cycles through bytes.size() % 977, and left(Size)
// cuts the last line so the result is exactly Size bytes.
QByteArray Text(int Size) {
    QByteArray bytes;
    while (bytes.size() < Size)
        bytes += "Brivan belge satırı " + QByteArray::number(bytes.size() % 977) + "\n";
    return bytes.left(Size);
}

// Python's zlib on a file's bytes: "-d" decompresses, "-c" compresses.
QByteArray PythonZlib(const QString& Mode, const QString& In, const QString& Out) {
    // Merged channels bring any Python traceback back in the returned bytes, so an empty result
    // means the script ran without complaint. Any mode other than "-d" compresses.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("python3", {"-c",
                        "import sys, zlib\n"
                        "data = open(sys.argv[2], 'rb').read()\n"
                        "out = zlib.decompress(data) if sys.argv[1] == '-d' else zlib.compress(data)\n"
                        "open(sys.argv[3], 'wb').write(out)\n",
                        Mode, In, Out});
    p.waitForFinished(30000);
    return p.readAll();
}

class BlobDocuments : public ::testing::Test {
protected:
    // Each test gets a fresh SQLite file holding the schema, plus a query over DOKUMAN through
    // whose DOSYA field the library methods read and write.
    void SetUp() override {
        Genel.ProgramFolder = temp.Path();
        ConnectSQLite(db, temp.File("d.sqlite"));
        RunScript(db, QString::fromUtf8(BlobSchema));
        docs = Genel.QueryCreate(&db, "SELECT * FROM DOKUMAN", false, nullptr);
    }
    // The blob of a row as the database holds it.
    QByteArray StoredBlob(const QString& Where, const QString& Table = "DOKUMAN") {
        // The old output is removed first, so a WHERE that matches no row reads as a missing file
        // rather than returning a previous row's bytes. The sqlite3 shell's writefile dumps the
        // blob exactly as stored, without going through the library.
        const QString out = temp.File("blob.out");
        QFile::remove(out);
        Sqlite3(temp.File("d.sqlite"),
                "SELECT writefile('" + out + "', DOSYA) FROM " + Table + " WHERE " + Where);
        return temp.Read("blob.out");
    }
    // Tests expect this list to be empty after each library call, i.e. every temporary copy has
    // been removed.
    QStringList TempFiles() {
        return QDir(Genel.TempFileDizini()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // temp is declared first, so it is built before the connection and destroyed after it.
    TempFolder temp;
    TConnection db;
    TQzGenelCmp Genel;
    std::unique_ptr<TQzAdQuery> docs;
    TRecordingPresenter presenter;
};

TEST_F(BlobDocuments, StoredCompressedReadByPythonAndBack) {
    // 300000 bytes of text, stored under a name with non-ASCII letters and a space.
    const QByteArray content = Text(300000);
    const QString source = temp.Write("source/Sözleşme 2024.txt", content);
    Genel.GDBAddEditFile(source, "CARI-7", docs->FieldByName("DOSYA"), true, 0, true, "IGNORED", 0, true);
    EXPECT_EQ(
        Sqlite3(temp.File("d.sqlite"), "SELECT ZIPLI_DOSYA, DOSYA_KAPASITE, DOSYAADI, BAGKODU FROM DOKUMAN"),
        "1|300000|Sözleşme 2024.txt|CARI-7");
    const QByteArray stored = StoredBlob("ID = 1");
    // The compressed blob must be under 75000 bytes, a quarter of the 300000.
    EXPECT_LT(stored.size(), content.size() / 4);
    temp.Write("stored.z", stored);
    // Python decompressing it without output proves the blob is a plain zlib stream.
    EXPECT_EQ(PythonZlib("-d", temp.File("stored.z"), temp.File("python.out")), "");
    EXPECT_EQ(temp.Read("python.out"), content);

    // A blob Python compressed reads back as the file.
    temp.Write("p.txt", "Python yazdı\r\n");
    PythonZlib("-c", temp.File("p.txt"), temp.File("p.z"));
    docs->Append();
    docs->FieldByName("DOSYA")->SetAsBytes(temp.Read("p.z"));
    docs->FieldByName("ZIPLI_DOSYA")->SetAsInteger(1);
    docs->Post();
    // The name argument differs from anything stored, yet the bytes match the appended row here
    // and row 1 after First, so the content comes from the field's current record.
    Genel.GDBFileSaveAs("p.txt", docs->FieldByName("DOSYA"), temp.File("saved.txt"));
    EXPECT_EQ(temp.Read("saved.txt"), "Python yazdı\r\n");
    docs->First();
    Genel.GDBFileSaveAs("x", docs->FieldByName("DOSYA"), temp.File("saved.txt"));
    EXPECT_EQ(temp.Read("saved.txt"), content);
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(BlobDocuments, SizeLimitCountsTheStoredBytesWhenAdding) {
    // 3072 random bytes against a 2 KB limit: even compressed they exceed 2048 bytes, so the add
    // is refused with a message.
    const QString noise = temp.Write("noise.bin", Random(3 * 1024));
    Genel.GDBAddEditFile(noise, "", docs->FieldByName("DOSYA"), true, 2, true, "", 0, false);
    EXPECT_EQ(presenter.Texts, QStringList{"Maksimum 2 KB boyutunda dosya ekleyebilirsiniz."});
    EXPECT_EQ(Sqlite3(temp.File("d.sqlite"), "SELECT COUNT(*) FROM DOKUMAN"), "0");
    // The refusal leaves no pending insert behind.
    EXPECT_EQ(docs->State(), TDataSetState::dsBrowse);

    // 3 MB that compress well pass a 2,048 KB limit; the size kept is the file's.
    const QString big = temp.Write("big.txt", Text(3 * 1024 * 1024));
    // 3 MB is 3145728 bytes and the limit is 2048 KB, i.e. 2097152 bytes. The add passes because
    // the compressed size is checked, while DOSYA_KAPASITE records the original 3145728.
    Genel.GDBAddEditFile(big, "", docs->FieldByName("DOSYA"), true, 2048, true, "", 0, false);
    EXPECT_EQ(Sqlite3(temp.File("d.sqlite"), "SELECT DOSYA_KAPASITE, DOSYAADI IS NULL FROM DOKUMAN"),
              "3145728|1");
    // Editing ignores the limit.
    Genel.GDBAddEditFile(noise, "", docs->FieldByName("DOSYA"), false, 1, false, "", 0, true);
    // The single row shows that the edit replaced row 1: uncompressed, the full 3072 bytes, and
    // the file's name.
    EXPECT_EQ(Sqlite3(temp.File("d.sqlite"), "SELECT ZIPLI_DOSYA, DOSYA_KAPASITE, DOSYAADI FROM DOKUMAN"),
              "0|3072|noise.bin");
    EXPECT_EQ(StoredBlob("ID = 1"), temp.Read("noise.bin"));
}

TEST_F(BlobDocuments, PicturesAndNames) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString bmp = temp.File("source/tarama.bmp");
    QDir().mkpath(temp.File("source"));
    ASSERT_TRUE(image.save(bmp, "BMP"));
    Genel.GDBAddEditFile(bmp, "", docs->FieldByName("DOSYA"), true, 0, false, "", 0, true);
    // The BMP is stored as JPEG under the name with .jpg. The source folder still holds only the
    // BMP, so the conversion used temporary files that were cleaned up.
    EXPECT_EQ(Sqlite3(temp.File("d.sqlite"), "SELECT DOSYAADI FROM DOKUMAN WHERE ID = 1"), "tarama.jpg");
    EXPECT_TRUE(StoredBlob("ID = 1").startsWith("\xFF\xD8")); // JPEG
    EXPECT_TRUE(TempFiles().isEmpty());
    EXPECT_EQ(QDir(temp.File("source")).entryList(QDir::Files), QStringList{"tarama.bmp"});

    const QString png = temp.File("source/foto.png");
    ASSERT_TRUE(image.save(png, "PNG"));
    // With 100 the 200×100 picture comes back as 100×50, the ratio kept. It is stored compressed,
    // so it is decompressed before decoding.
    Genel.GDBAddEditFile(png, "", docs->FieldByName("DOSYA"), true, 0, true, "", 100, true);
    const QImage scaled = QImage::fromData(ZlibDecompress(StoredBlob("ID = 2")));
    EXPECT_EQ(scaled.size(), QSize(100, 50));

    // A GIF is never scaled.
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000"
                            "010001000002024401003b");
    Genel.GDBAddEditFile(temp.Write("source/a.gif", gif), "", docs->FieldByName("DOSYA"), true, 0, false, "",
                         50, true);
    // The GIF bytes are stored unchanged despite the 50.
    EXPECT_EQ(StoredBlob("ID = 3"), gif);

    // A 76-character stem plus ".pdf" gives 80 characters. The stored name is 71 b's plus ".pdf",
    // i.e. 75, with the extension kept.
    const QString longName = QString(76, 'b') + ".pdf";
    Genel.GDBAddEditFile(temp.Write("source/" + longName, "%PDF"), "", docs->FieldByName("DOSYA"), true, 0,
                         false, "", 0, true);
    EXPECT_EQ(Sqlite3(temp.File("d.sqlite"), "SELECT DOSYAADI FROM DOKUMAN WHERE ID = 4"),
              QString(71, 'b') + ".pdf");
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(BlobDocuments, AMissingColumnOrFileChangesNothing) {
    // Passing the code "X" needs the BAGKODU column that ESKI lacks, so the call throws and the
    // data set is left in browse state.
    auto eski = Genel.QueryCreate(&db, "SELECT * FROM ESKI", false, nullptr);
    const QString file = temp.Write("a.txt", "abc");
    EXPECT_THROW(Genel.GDBAddEditFile(file, "X", eski->FieldByName("DOSYA"), true, 0, false, "", 0, false),
                 EDatabaseError); // no BAGKODU column
    EXPECT_EQ(eski->State(), TDataSetState::dsBrowse);
    // A missing source file throws before anything is inserted.
    EXPECT_THROW(Genel.GDBAddEditFile(temp.File("yok.txt"), "", docs->FieldByName("DOSYA"), true, 0, true, "",
                                      0, false),
                 Exception);
    EXPECT_EQ(Sqlite3(temp.File("d.sqlite"), "SELECT COUNT(*) FROM DOKUMAN"), "0");
}

// Without ZIPLI_DOSYA a blob counts as compressed; OZELKODU "UNZIPPED" says otherwise when loading.
TEST_F(BlobDocuments, TablesWithoutTheCompressionFlag) {
    auto eski = Genel.QueryCreate(&db, "SELECT * FROM ESKI", false, nullptr);
    // The file is stored raw, but ESKI has no ZIPLI_DOSYA, so reading treats the blob as
    // compressed and the save fails.
    Genel.GDBAddEditFile(temp.Write("a.txt", "düz metin"), "", eski->FieldByName("DOSYA"), true, 0, false, "",
                         0, true);
    temp.Write("hedef.txt", "eski içerik");
    EXPECT_THROW(Genel.GDBFileSaveAs("a.txt", eski->FieldByName("DOSYA"), temp.File("hedef.txt")), Exception);
    EXPECT_EQ(temp.Read("hedef.txt"), "eski içerik"); // not replaced by a failed save

    // An in-memory data set with one blob field, KOPYA, serves as the target of GDBFileLoad.
    TQzMemoryData shown;
    TField* copy = NewField(TFieldType::ftBlob);
    copy->SetFieldName("KOPYA");
    copy->SetDataSet(&shown);
    shown.Open();
    shown.Append();
    // The load fails for the same reason as the save: plain text is not a zlib stream.
    EXPECT_THROW(Genel.GDBFileLoad("a.pdf", copy, eski->FieldByName("DOSYA"), false, false, ""), Exception);
    // The query is reopened so it sees the new OZELKODU. With "UNZIPPED" the raw bytes are copied
    // as they are.
    db.ExecSQL("UPDATE ESKI SET OZELKODU = 'UNZIPPED'");
    eski->Close();
    eski->Open();
    Genel.GDBFileLoad("a.pdf", copy, eski->FieldByName("DOSYA"), false, false, "");
    EXPECT_EQ(copy->AsBytes(), "düz metin");
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(BlobDocuments, LoadShowsPictures) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QDir().mkpath(temp.File("src"));
    image.save(temp.File("src/r.png"), "PNG");
    Genel.GDBAddEditFile(temp.File("src/r.png"), "", docs->FieldByName("DOSYA"), true, 0, true, "", 0, true);
    QLabel label;
    // A picture name shows the image at its own 30×20 size. With a non-picture name, the same PNG
    // bytes give no pixmap, so the name decides. A null target shows nothing and still leaves
    // browse state.
    Genel.GDBFileLoad("r.png", &label, docs->FieldByName("DOSYA"), false, false, "");
    EXPECT_EQ(label.pixmap().size(), QSize(30, 20));
    QLabel other;
    Genel.GDBFileLoad("r.txt", &other, docs->FieldByName("DOSYA"), false, false, ""); // not a picture
    EXPECT_TRUE(other.pixmap().isNull());
    Genel.GDBFileLoad("r.png", nullptr, docs->FieldByName("DOSYA"), false, false, "");
    EXPECT_EQ(docs->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(TempFiles().isEmpty());
}

// A desktop whose default text editor is a script that edits the file it gets.
class EditedDocuments : public BlobDocuments {
protected:
    // The script sleeps 0.3 s, so the stored result only contains its edit if the library waits
    // for it to end. It appends text to the file and writes the path it got into edited-path
    // beside itself. mimeapps.list makes its desktop entry the default for text/plain, and %f
    // passes the file path.
    void InstallEditor() {
        const QString script = temp.Write("editor.sh", "sleep 0.3\nprintf ' düzenlendi' >> \"$1\"\n"
                                                       "echo \"$1\" > \"$(dirname \"$0\")/edited-path\"\n");
        temp.Write("desktop/config/mimeapps.list",
                   "[Default Applications]\ntext/plain=qz-test-editor.desktop;\n");
        temp.Write(
            "desktop/data/applications/qz-test-editor.desktop",
            ("[Desktop Entry]\nType=Application\nName=Test\nExec=/bin/sh \"" + script + "\" %f\n").toUtf8());
    }

    // Built after the base class's temp folder, it points the XDG variables into temp/desktop and
    // restores them when the test ends.
    TIsolatedDesktop desktop{temp.File("desktop")};
};

TEST_F(EditedDocuments, TheDefaultProgramIsWaitedForAndItsWorkStored) {
    InstallEditor();
    const auto command = DefaultOpenCommand(temp.File("x.txt"));
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->Program, "/bin/sh");
    EXPECT_EQ(command->Arguments, (QStringList{temp.File("editor.sh"), temp.File("x.txt")}));

    Genel.GDBAddEditFile(temp.Write("not.txt", "ilk"), "", docs->FieldByName("DOSYA"), true, 0, true, "", 0,
                         true);
    // A stored name with folders in it is reduced to its base name in a folder of our own.
    Genel.GDBFileLoad("../../etc/not.txt", nullptr, docs->FieldByName("DOSYA"), true, true, "");
    // The editor got a copy under the library's temp folder named by the base name. After it
    // ended, the copy's content "ilk düzenlendi" was stored back compressed and the copy removed.
    const QString edited = temp.Read("edited-path").trimmed();
    EXPECT_TRUE(edited.startsWith(Genel.TempFileDizini())) << edited.toStdString();
    EXPECT_TRUE(edited.endsWith("/not.txt"));
    temp.Write("z", StoredBlob("ID = 1"));
    EXPECT_EQ(ZlibDecompress(temp.Read("z")), "ilk düzenlendi");
    EXPECT_EQ(Sqlite3(temp.File("d.sqlite"), "SELECT ZIPLI_DOSYA, DOSYAADI FROM DOKUMAN"), "1|not.txt");
    EXPECT_TRUE(TempFiles().isEmpty());

    // Each of these names has no usable base name, so loading refuses it.
    for (const char* bad : {"..", "a/..", "", "dir/"})
        EXPECT_THROW(Genel.GDBFileLoad(bad, nullptr, docs->FieldByName("DOSYA"), true, true, ""), Exception);
    // The Windows folder part and the NUL character are dropped, so "C:\Belgeler\a", NUL, "b.txt"
    // becomes "ab.txt".
    EXPECT_EQ(DocumentBaseName(QStringLiteral("C:\\Belgeler\\a") + QChar(u'\0') + "b.txt"), "ab.txt");
}

TEST_F(EditedDocuments, WithoutAProgramNothingIsStored) {
    Genel.GDBAddEditFile(temp.Write("not.txt", "ilk"), "", docs->FieldByName("DOSYA"), true, 0, true, "", 0,
                         true);
    // The fresh isolated desktop names no program for text/plain, so the load throws, the blob
    // keeps "ilk" and the temporary copy is still removed.
    EXPECT_FALSE(DefaultOpenCommand(temp.File("not.txt")).has_value());
    EXPECT_THROW(Genel.GDBFileLoad("not.txt", nullptr, docs->FieldByName("DOSYA"), true, true, ""),
                 Exception);
    temp.Write("z", StoredBlob("ID = 1"));
    EXPECT_EQ(ZlibDecompress(temp.Read("z")), "ilk");
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST(DesktopExec, FieldCodesAndQuoting) {
    struct Case {
        QString Exec;
        QStringList Expected;
    };
    // %U becomes a file URL and %c the given name. When no file code stands outside quotes, as
    // with %i, the quoted %f or %%, the path is appended as the last argument, and %% yields a
    // single %.
    const Case cases[] = {
        {"gedit %U", {"gedit", "file:///tmp/a b.txt"}},
        {"\"/opt/My App/run\" --new %f --name=%c", {"/opt/My App/run", "--new", "/tmp/a b.txt", "--name=Ed"}},
        {"viewer --icon %i", {"viewer", "--icon", "/tmp/a b.txt"}},
        {"sh -c \"echo \\\"%f\\\"\"", {"sh", "-c", "echo \"%f\"", "/tmp/a b.txt"}},
        {"tool 100%%", {"tool", "100%", "/tmp/a b.txt"}},
    };
    for (const Case& c : cases) {
        const auto command = ExpandDesktopExec(c.Exec, "/tmp/a b.txt", "Ed", "/e.desktop");
        ASSERT_TRUE(command.has_value()) << c.Exec.toStdString();
        EXPECT_EQ(QStringList{command->Program} + command->Arguments, c.Expected) << c.Exec.toStdString();
    }
    // An unclosed quote makes the whole Exec line invalid.
    EXPECT_FALSE(ExpandDesktopExec("\"unclosed %f", "/tmp/x", {}, {}).has_value());
}

} // namespace

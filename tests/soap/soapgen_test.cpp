// The proxy generator refuses a faulty table with "file:line: message" and exit code 1, never with a
// Python traceback or with C++ that fails to compile or reads only one of two members.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TRun {
    int ExitCode = -1;
    QString Errors;
};

TRun Generate(const QTemporaryDir& ADir, const QString& ATable) {
    QProcess process;
    process.setWorkingDirectory(ADir.path());
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(QZ_SOURCE_DIR "/tools/soapgen/soapgen.py"), QStringLiteral("--out"),
                   ADir.filePath(QStringLiteral("out")), ATable});
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

void Write(const QTemporaryDir& ADir, const QString& AName, const QByteArray& AText) {
    QFile file(ADir.filePath(AName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AText);
}

const char* const Port = "module M\n"
                         "port P {6C1E2A3B-0D4F-4A5B-9C8D-7E6F5A4B3C2D}\n"
                         "  options ioDocument, ioLiteral\n"
                         "operations\n";

TEST(SoapGen, FaultyTablesAreNamedByFileAndLine) {
    struct Case {
        QByteArray Table;
        const char* Expected;
    };
    const Case cases[] = {
        {QByteArray(Port) + "  1 Get(R: T): T\n  3 Put(R: T): T\ntypes\n- T: X: string\n",
         "M.soap:6: operation Put is numbered 3, expected 2"},
        {QByteArray(Port) + "  1 Get(R: T): T\n  2 Get(R: T): T\ntypes\n- T: X: string\n",
         "M.soap:6: operation Get is declared twice"},
        {QByteArray(Port) + "  1 Get(R: T)\ntypes\n- T: X: string\n",
         "M.soap:5: operation Get has no result"},
        {QByteArray(Port) + "  1 Get(R: T): T\ntypes\n- T: X: string,\n    Y (\"X\"): Integer [o]\n",
         "M.soap:7: member Y of T has the same wire name \"X\" as X"},
        {"module M\ntypes\n- B: Name: string\n- T (base B): Other (\"Name\"): string\n",
         "M.soap:4: member Other of T has the same wire name \"Name\" as Name"},
        {"module M\ntypes\n- E (enumeration): A (\"x\"), B (\"x\")\n",
         "M.soap:3: values A and B of E are both written \"x\""},
        {"module M\npart Missing\n", "M.soap:2: cannot read"},
        {"module M\ntypes\n- T: N\xfc"
         "me: string\n",
         "M.soap:3: the table is not UTF-8 text"},
        {"module M\ntypes\n- T: X: Nope\n", "M.soap:3: T.X refers to unknown type Nope"},
        {"module M\ntypes\n- T (array of Nope)\n", "M.soap:3: T refers to unknown type Nope"},
        {"module M\ntypes\n- T (;literal): X: string\n", "M.soap:3: an empty type attribute"},
        {"module M\ntypes\n- T = Other.T\n", "M.soap:3: no schema table for module Other"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        Write(dir, QStringLiteral("M.soap"), c.Table);
        const TRun run = Generate(dir, QStringLiteral("M.soap"));
        EXPECT_EQ(run.ExitCode, 1) << c.Expected;
        EXPECT_TRUE(run.Errors.startsWith(QString::fromUtf8(c.Expected))) << run.Errors.toStdString();
        EXPECT_FALSE(run.Errors.contains(QStringLiteral("Traceback"))) << run.Errors.toStdString();
        EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("out"))).exists()) << c.Expected;
    }
}

TEST(SoapGen, ErrorsInAPartTableNameThePartTable) {
    QTemporaryDir dir;
    Write(dir, QStringLiteral("M.soap"), "module M\npart Types\n");
    Write(dir, QStringLiteral("Types.soap"), "types\n- A: X: string\n\n- A: Y: string\n");
    const TRun run = Generate(dir, QStringLiteral("M.soap"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Errors.startsWith(QStringLiteral("Types.soap:4: type A is declared twice")))
        << run.Errors.toStdString();
}

} // namespace

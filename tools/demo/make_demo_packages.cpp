// Builds the demo of the installer in a folder: a throw-away Wine prefix with the suite folder, the
// control-panel server's files (setupfiles.json and stand-in setup programs that install real PE
// program files with version resources) and one application already installed in an older version.
//
//   make_demo_packages <demo folder> [package size in MiB]
//
// With a size each stand-in setup is padded to it (comment lines its interpreter skips), so that a
// download takes the time a real package takes. A folder made before keeps its Wine prefix as it is (the
// applications installed there, the installer's settings and partial downloads); only the server's
// files are written again.
#include "support/pe_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

struct DemoApp {
    const char* setupKey;  // setupfiles.json member, the setup's file name without ".exe"
    const char* target;    // program file under the suite folder
    const char* offered;   // version the control-panel server offers
    const char* installed; // version already on the machine, or null
};

const DemoApp kApps[] = {
    {"mhs9setup", "Muhasebe/muhasebe.exe", "26.02.03", "26.02.01"},
    {"stk9setup", "Stok/stok.exe", "26.02.03", nullptr},
    {"ftr9setup", "Fatura/fatura.exe", "26.02.03", nullptr},
    {"brd9setup", "Bordro/bordro.exe", "26.02.02", "26.02.02"},
};

QByteArray ProgramFile(const QString& version) {
    return TPeWriter(version,
                     {{"CompanyName", "Korventa"}, {"ProductVersion", version}, {"FileVersion", version}})
        .Build();
}

void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false,
               QByteArrayView tail = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        file.write(tail.data(), tail.size()) != tail.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// Comment lines that differ from line to line, as packed data would; made once for every package.
const QByteArray& Padding(qint64 size) {
    constexpr int LineLength = 80;
    static QByteArray padding;
    const qint64 lines = (size + LineLength - 1) / LineLength;
    if (padding.size() >= lines * LineLength)
        return padding;
    padding.resize(lines * LineLength);
    char* out = padding.data();
    for (qint64 n = 0; n < lines; ++n, out += LineLength) {
        const quint32 seed = quint32(n) * 2654435761u;
        out[0] = out[1] = '#';
        for (int i = 2; i < LineLength - 2; ++i)
            out[i] = char('A' + (seed >> (i % 24)) % 26);
        out[LineLength - 2] = '#';
        out[LineLength - 1] = '\n';
    }
    return padding;
}

QByteArray SetupScript(const QByteArray& templ, const DemoApp& app) {
    QByteArray script = templ;
    script.replace("@PAYLOAD@", ProgramFile(app.offered).toBase64());
    script.replace("@TARGET@", app.target);
    script.replace("@NAME@", app.setupKey);
    return script;
}

// The whole padding lines that bring a script up to the size; written after it, never copied.
QByteArrayView PaddingFor(const QByteArray& script, qint64 size) {
    if (script.size() >= size)
        return {};
    const qint64 missing = size - script.size();
    return QByteArrayView(Padding(size).constData(), (missing + 79) / 80 * 80);
}

// False when the prefix was there already, which is then left alone.
bool MakePrefix(const QString& prefix) {
    if (QFileInfo::exists(prefix + "/system.reg"))
        return false;
    QDir().mkpath(prefix + "/drive_c/Korventa/Brivan9/Installer");
    QDir().mkpath(prefix + "/dosdevices");
    QFile::link("../drive_c", prefix + "/dosdevices/c:");
    WriteFile(prefix + "/system.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n");
    WriteFile(prefix + "/user.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_demo_packages <demo folder> [package size in MiB]\n");
        return 2;
    }
    bool sized = true;
    const qint64 packageMiB = argc == 3 ? QByteArray(argv[2]).toLongLong(&sized) : 0;
    if (!sized || packageMiB < 0 || packageMiB > 4096) {
        std::fprintf(stderr,
                     "make_demo_packages: the package size must be a whole number of MiB from 0 to "
                     "4096, not '%s'\n",
                     argv[2]);
        return 2;
    }
    const qint64 packageSize = packageMiB * 1024 * 1024;
    try {
        const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
        QFile templ(QStringLiteral(QZ_SOURCE_DIR "/tests/peers/stand_in_setup.py"));
        if (!templ.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the stand-in setup template");
        const QByteArray setupTemplate = templ.readAll();

        const bool newPrefix = MakePrefix(root + "/prefix");
        QStringList members; // written by hand: the panels follow the document order
        for (const DemoApp& app : kApps) {
            const QByteArray script = SetupScript(setupTemplate, app);
            WriteFile(root + "/server/" + app.setupKey + ".exe", script, true,
                      PaddingFor(script, packageSize));
            members << QStringLiteral("  \"%1\": \"%2\"").arg(app.setupKey, app.offered);
            if (app.installed && newPrefix)
                WriteFile(root + "/prefix/drive_c/Korventa/Brivan9/" + app.target,
                          ProgramFile(app.installed));
        }
        WriteFile(root + "/server/setupfiles.json", ("{\n" + members.join(",\n") + "\n}\n").toUtf8());
        std::printf("%s\n", qPrintable(root));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_packages: %s\n", e.what());
        return 1;
    }
}

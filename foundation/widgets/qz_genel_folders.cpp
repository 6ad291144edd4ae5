/*
 * Builds the program's folder tree and answers questions about the host. ProgramDizini is the
 * root, and DataDizini, IniDizini and the folders under it chain on each other. Each call resolves
 * the path again and creates the folder when asked, so no path is cached. Other methods read
 * files, start processes or URLs, and query the host through POSIX calls, /proc, /sys and the
 * registry layer; most return an empty value or 0 when a query fails.
 */
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/exe_path.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/string_list.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>
#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {
// Appends one '/' unless the path already ends with one; a trailing backslash does not count.
QString WithSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
} // namespace

QString TQzGenelCmp::ProgramDizini() const {
    // An explicit ProgramFolder is normalised with QDir::cleanPath and given a trailing '/';
    // otherwise the executable's folder is used as returned.
    return ProgramFolder.isEmpty() ? ApplicationExeFolder() : WithSlash(QDir::cleanPath(ProgramFolder));
}

// A login name is one folder level: separators and dot names cannot lead out of the settings tree.
QString TQzGenelCmp::UserName() const {
    QString user = LoginUserName;
    for (QChar& c : user)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    // Example: "a/b:c" becomes "a_b_c" and ".." becomes "_", while "..." is kept as is.
    if (user == QStringLiteral(".") || user == QStringLiteral(".."))
        user = QStringLiteral("_");
    return user;
}

// Joins ABase and ARelative through ResolvePath and always returns a trailing '/'; with ACreate, a
// failed ForceDirectories throws an Exception naming the path.
QString TQzGenelCmp::Folder(const QString& ABase, const QString& ARelative, bool ACreate) const {
    const QString path = WithSlash(ResolvePath(ABase, ARelative));
    if (ACreate && !ForceDirectories(path))
        throw Exception(QStringLiteral("Klasör oluşturulamadı: %1").arg(path));
    return path;
}

QString TQzGenelCmp::DataDizini() const {
    return Folder(ProgramDizini(), QStringLiteral("Settings\\"), true);
}

QString TQzGenelCmp::IniDizini() const {
    const QString user = UserName();
    // Without a login name, settings go straight into Ini; with one, each user gets Ini/<name> as
    // cleaned by UserName.
    return Folder(DataDizini(),
                  user.isEmpty() ? QStringLiteral("Ini\\") : QStringLiteral("Ini\\%1\\").arg(user), true);
}

QString TQzGenelCmp::GridDizini() const {
    return Folder(IniDizini(), QStringLiteral("Grid\\"), true);
}
QString TQzGenelCmp::KisayolDizini() const {
    return Folder(IniDizini(), QStringLiteral("ShortCuts\\"), true);
}
QString TQzGenelCmp::FormAyarDizini() const {
    return Folder(IniDizini(), QStringLiteral("FormSetting\\"), true);
}
QString TQzGenelCmp::RaporIniDizini() const {
    return Folder(IniDizini(), QStringLiteral("Report\\"), true);
}
QString TQzGenelCmp::RaporDizini() const {
    // Reports and DefDesign are only resolved, never created, so callers may get a folder that
    // does not exist.
    return Folder(ProgramDizini(), QStringLiteral("Reports\\"), false);
}
QString TQzGenelCmp::DefDizaynDizini() const {
    return Folder(ProgramDizini(), QStringLiteral("DefDesign\\"), false);
}

QString TQzGenelCmp::TempDizini() const {
    // An empty login name falls back to the ADMIN folder; both UserName calls read the same
    // LoginUserName.
    const QString user = UserName().isEmpty() ? QStringLiteral("ADMIN") : UserName();
    return Folder(ProgramDizini(), QStringLiteral("TEMP\\%1\\").arg(user), true);
}

QString TQzGenelCmp::TempFileDizini() const {
    return Folder(TempDizini(), QStringLiteral("FileTemp\\"), true);
}

QString TQzGenelCmp::UtilsDizini() const {
    // Utils and CommonData sit next to the program folder: the trailing delimiter is removed so
    // ExtractFilePath yields the parent. Example: program folder /opt/app/bin/ gives
    // /opt/app/Utils/.
    return Folder(ExtractFilePath(ExcludeTrailingPathDelimiter(ProgramDizini())), QStringLiteral("Utils\\"),
                  false);
}

QString TQzGenelCmp::CommonDataDizini() const {
    return Folder(ExtractFilePath(ExcludeTrailingPathDelimiter(ProgramDizini())),
                  QStringLiteral("CommonData\\"), false);
}

QString TQzGenelCmp::WindowsTempDizini() const {
    // Uses Qt's temporary path with a trailing '/', and it does not depend on the login name.
    return WithSlash(QDir::tempPath());
}

void TQzGenelCmp::DeleteFolder(const QString& AFolder) {
    // Blank or whitespace-only names are ignored; otherwise the whole tree is removed, and
    // failures are not reported.
    if (!AFolder.trimmed().isEmpty())
        QDir(ResolveLocalPath(AFolder)).removeRecursively();
}

bool TQzGenelCmp::FileIsPicture(const QString& FileName) const {
    static const QStringList pictures{".jpg", ".jpeg", ".bmp", ".gif", ".wmf", ".png"};
    // Compared in lower case, so "Photo.PNG" matches; the extension is expected with its leading
    // dot.
    return pictures.contains(ExtractFileExt(FileName).toLower());
}

QString TQzGenelCmp::FileLoadToString(const QString& IniFile, const QString& ValueKey) const {
    // A missing file gives an empty string, as does a key that is not in the file.
    if (!FileExists(IniFile))
        return {};
    TStringList lines;
    lines.LoadFromFile(IniFile);
    return lines.Values(ValueKey);
}

int TQzGenelCmp::GetFileHeader(const QString& FileName) const {
    QFile file(FileName);
    // An unreadable file throws an Exception carrying the file name and Qt's error text.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("I/O error: %1: %2").arg(FileName, file.errorString()));
    // At most three bytes are read; the three prefixes are tested in turn, and anything else,
    // including a short or empty file, gives 4.
    const QByteArray head = file.read(3);
    if (head.startsWith("\xEF\xBB\xBF"))
        return 1;
    if (head.startsWith("\xFE\xFF"))
        return 2;
    if (head.startsWith("\xFF\xFE"))
        return 3;
    return 4;
}

bool TQzGenelCmp::ShellExec(const QString& FileName, const QString& Params) const {
    try {
        // Exceptions from StartDetached become false, so callers only see success or failure.
        return StartDetached(FileName, Params);
    } catch (const std::exception&) {
        return false;
    }
}

void TQzGenelCmp::WebTo(const QString& Adress) const {
    // fromUserInput accepts a bare host such as example.org and adds a scheme; openUrl's result is
    // ignored.
    const QUrl url = QUrl::fromUserInput(Adress);
    QDesktopServices::openUrl(url);
}

bool TQzGenelCmp::RunCHMFile(const QString& ChmFile, QObject* ActiveForm,
                             const TStringList* ChmFormList) const {
    // Without a form, the help file itself is opened by its default handler.
    if (!ActiveForm)
        return ShellExec(ChmFile, QString());
    const QString topic =
        ChmFormList ? ChmFormList->Values(QString::fromLatin1(ActiveForm->metaObject()->className()))
                    : QString();
    // The topic comes from ChmFormList, keyed by the form's meta-object class name; a missing list
    // or entry gives an empty topic, and HelpViewer receives one quoted argument "file::/topic".
    return ShellExec(HelpViewer, QStringLiteral("\"%1::/%2\"").arg(ChmFile, topic));
}

void TQzGenelCmp::MailTo(const QString& Adress) const {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + Adress));
}

QString TQzGenelCmp::GetMachine() const {
    // The computer name the Wine prefix's registry gives, as Windows programs of the suite see it.
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(QStringLiteral("\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName")) &&
            reg.ValueExists(QStringLiteral("ComputerName")))
            return reg.ReadString(QStringLiteral("ComputerName"));
    } catch (const std::exception&) {
    }
    // Any failure or missing value falls back to the host name Qt reports.
    return QSysInfo::machineHostName();
}

QString TQzGenelCmp::GetWindowsCurrentUser() const {
    // Returns the effective user's name from the password database, or empty if the uid has no
    // entry.
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return {};
}

QString TQzGenelCmp::GetLocalIP() const {
    // One byte beyond the 64 passed to gethostname keeps the buffer terminated even when the name
    // is cut short.
    char host[65] = {};
    if (gethostname(host, 64) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0)
        return {};
    QString last;
    // Only IPv4 results are requested, and each readable one overwrites the one before, so the
    // last address in resolver order is returned.
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            last = QString::fromLatin1(text);
    }
    freeaddrinfo(list);
    return last;
}

QString TQzGenelCmp::GetMACAddress() const {
    const QDir net(QStringLiteral("/sys/class/net"));
    // Interfaces are visited in name order; loopback, unreadable entries and all-zero addresses
    // are skipped, and the first remaining address is returned in upper case.
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile file(net.filePath(name) + QStringLiteral("/address"));
        if (name == QStringLiteral("lo") || !file.open(QIODevice::ReadOnly))
            continue;
        const QString mac = QString::fromLatin1(file.readAll()).trimmed().toUpper();
        if (!mac.isEmpty() && mac != QStringLiteral("00:00:00:00:00:00"))
            return mac;
    }
    return {};
}

bool TQzGenelCmp::Is64BitOS() const {
    utsname u{};
    // True when uname's machine field contains "64", e.g. x86_64 or aarch64.
    return uname(&u) == 0 && QString::fromLatin1(u.machine).contains(QStringLiteral("64"));
}

int TQzGenelCmp::WindowsVersionCode(const QString& Version, const QString& Caption) {
    // Only the first two dotted parts are compared. Example: "6.1.7601" becomes "6.1" and gives
    // 12, or 11 when Caption contains "server" in any case.
    const qsizetype first = Version.indexOf(QLatin1Char('.'));
    const qsizetype second = first < 0 ? -1 : Version.indexOf(QLatin1Char('.'), first + 1);
    const QString v = second < 0 ? Version : Version.left(second);
    const bool server = Caption.contains(QStringLiteral("server"), Qt::CaseInsensitive);
    struct TRow {
        const char* Version;
        int ServerCode, DesktopCode;
    };
    static const TRow rows[] = {{"4.0", 1, 2},   {"4.1", 3, 3},   {"4.9", 4, 4},   {"5.0", 5, 5},
                                {"5.1", 6, 6},   {"5.2", 7, 8},   {"6.0", 9, 10},  {"6.1", 11, 12},
                                {"6.2", 13, 14}, {"6.3", 15, 16}, {"10.0", 17, 18}};
    for (const TRow& row : rows)
        if (v == QLatin1String(row.Version))
            return server ? row.ServerCode : row.DesktopCode;
    // A version with no row gives 19 when it reads as a number above 10, e.g. "11.0"; anything
    // else gives 0.
    bool ok = false;
    const double number = v.toDouble(&ok);
    return ok && number > 10 ? 19 : 0;
}

// No Windows here: the version query fails, which the table reads as code 0.
int TQzGenelCmp::GetWindowsVersion() const {
    return 0;
}

bool TQzGenelCmp::ProgramOSControl(uint8_t MaxVers, const QString& ProgramAdi) {
    // GetWindowsVersion returns 0 here, and 0 is at most any uint8_t, so this always returns true
    // without a message.
    if (GetWindowsVersion() <= MaxVers)
        return true;
    MesajBilgi(
        Format(_(QStringLiteral("%s kullandığınız işletim sistemini desteklememektedir.^MLütfen Korventa "
                                "yetkili birimleriyle irtibata geçiniz.")),
               {ProgramAdi}),
        1);
    return false;
}

int TQzGenelCmp::CountProcesses(const std::function<bool(const QString& AExeName)>& AMatches) {
    int count = 0;
    const QDir proc(QStringLiteral("/proc"));
    // Only numeric /proc entries are processes, and the toInt check also skips "0".
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        if (pid.toInt(&numeric) == 0 || !numeric)
            continue;
        // The exe link can be unreadable for other users' processes or empty for kernel threads;
        // the first NUL-separated field of cmdline is used instead.
        QString exe = QFileInfo(proc.filePath(pid) + QStringLiteral("/exe")).symLinkTarget();
        if (exe.isEmpty()) {
            QFile cmdline(proc.filePath(pid) + QStringLiteral("/cmdline"));
            if (cmdline.open(QIODevice::ReadOnly))
                exe = QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0));
        }
        // AMatches sees only the file name, without its folder.
        if (!exe.isEmpty() && AMatches(QFileInfo(exe).fileName()))
            ++count;
    }
    return count;
}

int TQzGenelCmp::CalisanProgramSay(const QString& ExeName) const {
    if (ExeName.isEmpty())
        return 0;
    // The comparison ignores case, and this process counts too when its name matches.
    const QString wanted = ExeName.toUpper();
    return CountProcesses([&](const QString& AName) { return AName.toUpper() == wanted; });
}

QString TQzGenelCmp::GetFileDefaultApp(const QString& Extension) const {
    try {
        TRegistry reg(HKEY_CLASSES_ROOT);
        // Two registry lookups: the extension key's default value names a file type, and that
        // type's Shell\Open\Command default value is the command line.
        if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + Extension))
            return {};
        const QString type = reg.ReadString(QString());
        if (type.isEmpty() || !reg.OpenKeyReadOnly(QStringLiteral("\\%1\\Shell\\Open\\Command").arg(type)))
            return {};
        const QString command = reg.ReadString(QString());
        // A quoted command is cut to the text between its first two quotes, so "C:\App\a.exe" "%1"
        // gives C:\App\a.exe; without a closing quote, everything after the first quote is
        // returned, and an unquoted command is returned whole.
        if (!command.startsWith(QLatin1Char('"')))
            return command;
        const qsizetype close = command.indexOf(QLatin1Char('"'), 1);
        return close < 0 ? command.mid(1) : command.mid(1, close - 1);
    } catch (const std::exception&) {
        return {};
    }
}

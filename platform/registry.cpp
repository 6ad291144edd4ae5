/*
 * Reads Wine's text registry files (system.reg, user.reg and userdef.reg in the prefix) and
 * answers TRegistry's key and value queries from them. ParseHive turns each file into a THive. A
 * THive is a flat vector of keys linked by index, with a hash from (parent, lower-cased name) to
 * child for case-insensitive lookup. LoadHive caches parsed hives per file name and reparses a
 * file when its stat stamp changes. Locate maps a root key and view to one or more (hive, path)
 * locations, which reads search in order. TRegistry itself keeps only a root, a view and a current
 * path.
 */
#include "platform/registry.h"

#include "platform/drives.h"

#include <QFile>
#include <QHash>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

// Windows value type numbers.
enum : quint32 {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11
};

struct TRegValue {
    QString Name;
    // Type keeps any number given by str(n) or hex(n), including ones outside the enum; DataType
    // maps those to rdUnknown.
    quint32 Type = REG_NONE;
    QByteArray Data; // as Windows keeps it: strings in UTF-16LE with their terminating zero
};

struct TRegKey {
    QString Name;
    std::vector<int> SubKeys;      // indexes into the hive's keys, first seen first
    std::vector<TRegValue> Values; // in file order
    bool IsLink = false;           // a symbolic link key ("#link"), e.g. CurrentControlSet
    // Linear, case-insensitive search. ParseHive keeps at most one value per name, ignoring case,
    // so the first match is the only one.
    const TRegValue* FindValue(const QString& name) const {
        for (const TRegValue& value : Values)
            if (value.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &value;
        return nullptr;
    }
};

QStringList SplitKeyPath(const QString& path) {
    // Empty parts are dropped, so "\A\\B\" and "A\B" give the same two parts.
    return path.split(u'\\', Qt::SkipEmptyParts);
}

QString JoinPath(const QString& a, const QString& b) {
    // Leaves out the separator when either side is empty, so joining "" and "X" gives "X", not
    // "\X".
    return a.isEmpty() ? b : b.isEmpty() ? a : a + '\\' + b;
}

// One parsed registry file: a tree of keys, each found by its parent and its lower-cased name, so that
// memory stays linear in the file however deep its keys go.
struct THive {
    // Set from a "#arch=win64" line. Locate redirects the Wow32 view to Wow6432Node only when this
    // is true.
    bool Win64 = false;
    QString Root;                // what the file's keys are relative to below \REGISTRY, e.g. "Machine"
    // Keys are only appended, so their indexes stay valid, but pointers into the vector do not
    // survive a push_back. The cached empty hive clears this vector, which Find checks first.
    std::vector<TRegKey> Keys = std::vector<TRegKey>(1); // [0] is the root
    // Maps (parent index, lower-cased name) to child index. Ensure and Child must lower names the
    // same way for lookups to match.
    QHash<std::pair<int, QString>, int> Children;

    const TRegKey* Key(int index) const { return index < 0 ? nullptr : &Keys[size_t(index)]; }
    int Child(int parent, const QString& name) const { return Children.value({parent, name.toLower()}, -1); }
    // The key at path, following link keys on the way as Windows does.
    const TRegKey* Find(const QString& path) const {
        if (Keys.empty())
            return nullptr;
        QStringList rest = SplitKeyPath(path);
        int key = 0;
        // On a link key, the rest of the path becomes the link target plus the parts not yet
        // walked, and the walk restarts from the root (step -1 becomes 0). For example,
        // System\CurrentControlSet\Services linked to System\ControlSet001 walks
        // System\ControlSet001\Services. More than 16 links, or a link leaving this file, gives
        // nullptr, which also ends link cycles. An empty path gives the root.
        for (int links = 0, step = 0; key >= 0 && step < rest.size(); ++step) {
            key = Child(key, rest[step]);
            if (key < 0 || !Keys[size_t(key)].IsLink)
                continue;
            const auto target = LinkTarget(Keys[size_t(key)]);
            if (!target || ++links > 16)
                return nullptr;
            rest = SplitKeyPath(*target) + rest.mid(step + 1);
            step = -1;
            key = 0;
        }
        return Key(key);
    }
    // A link's target inside this file; nullopt when it points elsewhere.
    std::optional<QString> LinkTarget(const TRegKey& key) const;
    // Creates the key and every missing parent; returns its index.
    int Ensure(const QStringList& parts) {
        // Existing keys are reused by case-insensitive name, so [Software] and [SOFTWARE\X] share
        // one key that keeps the first spelling. New keys are appended and listed in their
        // parent's SubKeys in first-seen order. Empty parts give the root, index 0.
        int parent = 0;
        for (const QString& part : parts) {
            int child = Child(parent, part);
            if (child < 0) {
                child = int(Keys.size());
                Keys.push_back(TRegKey{part, {}, {}});
                Keys[size_t(parent)].SubKeys.push_back(child);
                Children.insert({parent, part.toLower()}, child);
            }
            parent = child;
        }
        return parent;
    }
};

// --- parsing -----------------------------------------------------------------------------------------

// Reads an escaped text that starts after text[pos] and ends at `close`; pos ends after `close`.
std::optional<QString> ParseEscaped(const QString& text, qsizetype& pos, QChar close) {
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        QChar c = text[pos];
        if (c == close) {
            ++pos;
            return out;
        }
        if (c != u'\\' || pos + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        c = text[++pos];
        switch (c.unicode()) {
        case 'a':
            out.append(QChar(7));
            break;
        case 'b':
            out.append(QChar(8));
            break;
        case 't':
            out.append(QChar(9));
            break;
        case 'n':
            out.append(QChar(10));
            break;
        case 'v':
            out.append(QChar(11));
            break;
        case 'f':
            out.append(QChar(12));
            break;
        case 'r':
            out.append(QChar(13));
            break;
        case 'e':
            out.append(QChar(27));
            break;
        case 'x': {
            uint code = 0;
            int digits = 0;
            while (digits < 4 && pos + 1 < text.size() && isxdigit(text[pos + 1].toLatin1())) {
                code = code * 16 + QStringView(text).mid(pos + 1, 1).toUInt(nullptr, 16);
                ++pos;
                ++digits;
            }
            // \x followed by no hex digit yields a plain x.
            out.append(digits ? QChar(char16_t(code)) : QChar(u'x'));
            break;
        }
        default:
            if (c >= u'0' && c <= u'7') {
                uint code = c.unicode() - '0';
                for (int i = 0;
                     i < 2 && pos + 1 < text.size() && text[pos + 1] >= u'0' && text[pos + 1] <= u'7'; ++i)
                    code = code * 8 + (text[++pos].unicode() - '0');
                out.append(QChar(char16_t(code)));
            } else {
                out.append(c);
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> ParseQuoted(const QString& text, qsizetype& pos) {
    if (pos >= text.size() || text[pos] != u'"')
        return std::nullopt;
    return ParseEscaped(text, pos, u'"');
}

QByteArray Utf16Data(const QString& text) {
    QByteArray data(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Two zero bytes end the string as Windows stores it: "ab" becomes six bytes.
    data.append(2, '\0');
    return data;
}

std::optional<QByteArray> ParseHexBytes(QStringView text) {
    QByteArray data;
    // Empty items are skipped, so a trailing comma or a bare "hex:" is accepted. Any item that is
    // not a single hex byte rejects the whole value.
    for (QStringView item : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint byte = item.trimmed().toUInt(&ok, 16);
        if (!ok || byte > 0xFF)
            return std::nullopt;
        data.append(char(byte));
    }
    return data;
}

// The data part of a value line, after "=".
std::optional<TRegValue> ParseData(const QString& text) {
    // Traces: "str(2):\"%PATH%\"" gives type 2 with the text in UTF-16. "dword:0000000a" gives
    // REG_DWORD 10, because the number is read as hex. "hex(7):61,00,00,00" gives type 7 with
    // those raw bytes, and plain "hex:" gives REG_BINARY.
    TRegValue value;
    qsizetype pos = 0;
    if (text.startsWith(u'"')) {
        auto s = ParseQuoted(text, pos);
        if (!s)
            return std::nullopt;
        value.Type = REG_SZ;
        value.Data = Utf16Data(*s);
    } else if (text.startsWith(u"str(")) {
        const qsizetype close = text.indexOf(u"):");
        bool ok = false;
        value.Type = close > 4 ? QStringView(text).mid(4, close - 4).toUInt(&ok, 16) : 0;
        pos = close + 2;
        auto s = ok ? ParseQuoted(text, pos) : std::nullopt;
        if (!s)
            return std::nullopt;
        value.Data = Utf16Data(*s);
    } else if (text.startsWith(u"dword:")) {
        bool ok = false;
        const quint32 n = QStringView(text).mid(6).trimmed().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        value.Type = REG_DWORD;
        value.Data = QByteArray(reinterpret_cast<const char*>(&n), 4); // little-endian hosts only
    } else if (text.startsWith(u"hex")) {
        const qsizetype colon = text.indexOf(u':');
        if (colon < 0)
            return std::nullopt;
        value.Type = REG_BINARY;
        if (colon > 3) {
            bool ok = false;
            QStringView type = QStringView(text).mid(3, colon - 3);
            if (!type.startsWith(u'(') || !type.endsWith(u')'))
                return std::nullopt;
            value.Type = type.mid(1, type.size() - 2).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
        }
        auto bytes = ParseHexBytes(QStringView(text).mid(colon + 1));
        if (!bytes)
            return std::nullopt;
        value.Data = *bytes;
    } else {
        return std::nullopt;
    }
    return value;
}

// One "name"=data or @=data line; nullopt for anything malformed.
std::optional<TRegValue> ParseValueLine(const QString& line) {
    // @ names the default value, whose name is empty. The "=" must follow the closing quote
    // directly, and blanks around the data are trimmed.
    qsizetype pos = 0;
    QString name;
    if (line.startsWith(u'@')) {
        pos = 1;
    } else {
        auto quoted = ParseQuoted(line, pos);
        if (!quoted)
            return std::nullopt;
        name = *quoted;
    }
    if (pos >= line.size() || line[pos] != u'=')
        return std::nullopt;
    auto value = ParseData(line.mid(pos + 1).trimmed());
    if (value)
        value->Name = name;
    return value;
}

// "[Key\\Path] 1234567890": the unescaped path, or nullopt.
std::optional<QString> ParseKeyHeader(const QString& line) {
    // pos starts on the "[", and ParseEscaped begins after it. It stops at the first unescaped
    // "]", so the number after the header is ignored. Escapes are resolved: [Software\\Wine]
    // yields Software\Wine.
    qsizetype pos = 0;
    return ParseEscaped(line, pos, u']');
}

// The header's root below \REGISTRY: Wine 8 writes "REGISTRY\\Machine", older versions "\\Machine".
QString HiveRoot(const QString& AHeader) {
    QString root = QString(AHeader).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    while (root.startsWith(u'\\'))
        root.remove(0, 1);
    if (root.startsWith(QStringLiteral("REGISTRY\\"), Qt::CaseInsensitive))
        root.remove(0, 9);
    return root;
}

std::optional<QString> THive::LinkTarget(const TRegKey& key) const {
    const TRegValue* value = key.FindValue(QStringLiteral("SymbolicLinkValue"));
    if (!value)
        return std::nullopt;
    const QString target(reinterpret_cast<const QChar*>(value->Data.constData()), value->Data.size() / 2);
    const QString base = QStringLiteral("\\REGISTRY\\") + Root + '\\';
    if (Root.isEmpty() || !target.startsWith(base, Qt::CaseInsensitive))
        return std::nullopt;
    return target.mid(base.size());
}

std::shared_ptr<THive> ParseHive(const QByteArray& bytes) {
    // Reads line by line. A key header sets the current key, "#link" marks it, and value lines add
    // to it. Lines before the first header, after an unparsable header, or malformed in themselves
    // are ignored.
    auto hive = std::make_shared<THive>();
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    TRegKey* current = nullptr; // valid until the next header inserts keys
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        // Long hex data runs on over lines ending in "\".
        while (line.endsWith(u'\\') && line.contains(u"=hex") && i + 1 < lines.size()) {
            line.chop(1);
            line += lines[++i].trimmed();
        }
        if (line.startsWith(u"#arch=")) {
            // Any other arch leaves Win64 false.
            hive->Win64 = line.mid(6).trimmed() == u"win64";
        } else if (line.startsWith(u";; All keys relative to ")) {
            hive->Root = HiveRoot(line.mid(24).trimmed());
        } else if (line == u"#link") {
            if (current)
                current->IsLink = true;
        } else if (line.startsWith(u'[')) {
            auto path = ParseKeyHeader(line);
            current = path ? &hive->Keys[size_t(hive->Ensure(SplitKeyPath(*path)))] : nullptr;
        } else if (current && (line.startsWith(u'"') || line.startsWith(u'@'))) {
            auto value = ParseValueLine(line);
            if (!value)
                continue;
            // A later value with the same name, ignoring case, replaces the earlier one in place
            // and keeps its position.
            auto same = std::find_if(current->Values.begin(), current->Values.end(), [&](const TRegValue& v) {
                return v.Name.compare(value->Name, Qt::CaseInsensitive) == 0;
            });
            if (same != current->Values.end())
                *same = std::move(*value);
            else
                current->Values.push_back(std::move(*value));
        }
    }
    return hive;
}

// --- cache -------------------------------------------------------------------------------------------

// What tells a changed file: Wine rewrites its registry through a new file, and a setup may rewrite
// one within the same second.
struct TFileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    timespec Modified{};
    // Device and inode are compared along with size and nanosecond time, so a file replaced under
    // the same name is seen even when its size and time match.
    bool operator==(const TFileStamp& o) const {
        return Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec;
    }
};

std::optional<TFileStamp> Stamp(const QString& fileName) {
    struct stat info {};
    // nullopt for a missing path and for anything that is not a regular file, such as a folder of
    // that name.
    if (stat(QFile::encodeName(fileName).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return TFileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

struct TCachedHive {
    TFileStamp Stamp;
    std::shared_ptr<const THive> Hive;
};

// The parsed file, reloaded when it changed on disk; an empty hive when it does not exist.
std::shared_ptr<const THive> LoadHive(const QString& fileName) {
    // One mutex guards the whole cache, so parsing a changed file blocks other loads. A returned
    // hive stays alive through its shared_ptr even after a reload replaces the cache entry.
    static std::mutex mutex;
    static QHash<QString, TCachedHive> cache;
    // Has no keys at all, so every Find on it gives nullptr.
    static const auto empty = [] {
        auto hive = std::make_shared<THive>();
        hive->Keys.clear(); // not even a root
        return std::shared_ptr<const THive>(hive);
    }();
    const auto stamp = Stamp(fileName);
    if (!stamp)
        return empty;
    std::lock_guard lock(mutex);
    TCachedHive& entry = cache[fileName];
    if (!entry.Hive || !(entry.Stamp == *stamp)) {
        QFile file(fileName);
        // A failed open leaves the entry without a hive, so the next call tries again.
        if (!file.open(QIODevice::ReadOnly))
            return empty;
        entry.Hive = ParseHive(file.readAll());
        entry.Stamp = *stamp;
    }
    return entry.Hive;
}

// Where a key of a root lives: a file of the prefix and the path inside it.
struct TLocation {
    std::shared_ptr<const THive> Hive;
    QString Path;
    const TRegKey* Key() const { return Hive->Find(Path); }
};

// HKLM\Software seen by a 32-bit program in a 64-bit prefix.
QString Wow32Path(const QString& path) {
    QStringList parts = SplitKeyPath(path);
    // Only paths starting with Software are redirected, and a path already naming Wow6432Node is
    // left alone: Software\Foo becomes Software\Wow6432Node\Foo.
    if (parts.isEmpty() || parts[0].compare(u"Software", Qt::CaseInsensitive) != 0)
        return path;
    if (parts.size() > 1 && parts[1].compare(u"Wow6432Node", Qt::CaseInsensitive) == 0)
        return path;
    parts.insert(1, QStringLiteral("Wow6432Node"));
    return parts.join(u'\\');
}

std::vector<TLocation> Locate(TRootKey root, TRegistryView view, const QString& path) {
    const QString prefix = WinePrefix() + '/';
    switch (root) {
    case TRootKey::LocalMachine: {
        auto hive = LoadHive(prefix + "system.reg");
        // Only the LocalMachine hive is redirected, and only when the file declares win64.
        const bool redirect = view == TRegistryView::Wow32 && hive->Win64;
        return {{hive, redirect ? Wow32Path(path) : path}};
    }
    case TRootKey::CurrentUser:
        return {{LoadHive(prefix + "user.reg"), path}};
    case TRootKey::ClassesRoot: {
        const QString classes = JoinPath(QStringLiteral("Software\\Classes"), path);
        // User classes come first, so they win over machine ones in FindValue and lead in name
        // lists.
        return {{LoadHive(prefix + "user.reg"), classes}, {LoadHive(prefix + "system.reg"), classes}};
    }
    case TRootKey::Users: {
        QStringList parts = SplitKeyPath(path);
        // Only the .Default user exists here, mapped onto userdef.reg. Any other first part yields
        // no location.
        if (parts.isEmpty() || parts.takeFirst().compare(u".Default", Qt::CaseInsensitive) != 0)
            return {};
        return {{LoadHive(prefix + "userdef.reg"), parts.join(u'\\')}};
    }
    }
    return {};
}

// A copy: another thread may reload the hive as soon as the location is gone.
std::optional<TRegValue> FindValue(TRootKey root, TRegistryView view, const QString& path,
                                   const QString& name) {
    // The first location holding both the key and the value wins. A key that is present but lacks
    // the value falls through to the next location.
    for (const TLocation& location : Locate(root, view, path))
        if (const TRegKey* key = location.Key())
            if (const TRegValue* value = key->FindValue(name))
                return *value;
    return std::nullopt;
}

QString Utf16Text(const QByteArray& data) {
    // An odd trailing byte is dropped. The text may still end with the stored zero, which the
    // readers strip.
    QString text(data.size() / 2, Qt::Uninitialized);
    memcpy(text.data(), data.constData(), size_t(text.size()) * 2);
    return text;
}

TRegDataType DataType(quint32 type) {
    switch (type) {
    case REG_SZ:
        return TRegDataType::rdString;
    case REG_EXPAND_SZ:
        return TRegDataType::rdExpandString;
    case REG_DWORD:
        return TRegDataType::rdInteger;
    case REG_BINARY:
        return TRegDataType::rdBinary;
    case REG_MULTI_SZ:
        return TRegDataType::rdMultiString;
    case REG_QWORD:
        return TRegDataType::rdInt64;
    default:
        return TRegDataType::rdUnknown;
    }
}

[[noreturn]] void InvalidType(const QString& name) {
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

} // namespace

TRegistry::TRegistry(TRootKey root, TRegistryView view) : FRootKey(root), FView(view) {}

void TRegistry::SetRootKey(TRootKey root) {
    // The current key is closed, since its path may not exist under the new root.
    FRootKey = root;
    CloseKey();
}

QString TRegistry::AbsolutePath(const QString& key) const {
    // A leading backslash means from the root; otherwise the key is relative to the open key. With
    // Software\Wine open, "Fonts" gives Software\Wine\Fonts and "\Fonts" gives Fonts.
    const bool fromRoot = key.startsWith(u'\\');
    return SplitKeyPath(fromRoot ? key : JoinPath(FCurrentPath, key)).join(u'\\');
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    const QString path = AbsolutePath(key);
    // The leading backslash keeps KeyExists from resolving the path against the current key a
    // second time. On failure the previous key stays open.
    if (!KeyExists(QStringLiteral("\\") + path))
        return false;
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool /*canCreate*/) {
    // Ignores canCreate, so a missing key is never created and this just fails.
    return OpenKeyReadOnly(key);
}

void TRegistry::CloseKey() {
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString& key) const {
    // True when any location holds the key, so a class present only in system.reg still exists
    // under ClassesRoot.
    for (const TLocation& location : Locate(FRootKey, FView, AbsolutePath(key)))
        if (location.Key())
            return true;
    return false;
}

bool TRegistry::ValueExists(const QString& name) const {
    return FindValue(FRootKey, FView, FCurrentPath, name).has_value();
}

TRegDataType TRegistry::GetDataType(const QString& name) const {
    const auto value = FindValue(FRootKey, FView, FCurrentPath, name);
    return value ? DataType(value->Type) : TRegDataType::rdUnknown;
}

QString TRegistry::ReadString(const QString& name) const {
    const auto value = FindValue(FRootKey, FView, FCurrentPath, name);
    // A missing value reads as an empty string, but a present value of another type throws.
    if (!value)
        return {};
    if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ)
        InvalidType(name);
    QString text = Utf16Text(value->Data);
    const qsizetype zero = text.indexOf(QChar(0));
    // The text stops at the first zero, which drops the stored terminator.
    return zero < 0 ? text : text.left(zero);
}

int TRegistry::ReadInteger(const QString& name) const {
    const auto value = FindValue(FRootKey, FView, FCurrentPath, name);
    // Unlike the other readers, a missing value throws here.
    if (!value)
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    // Only a four-byte REG_DWORD is accepted; a REG_QWORD throws as well.
    if (value->Type != REG_DWORD || value->Data.size() != 4)
        InvalidType(name);
    qint32 n = 0;
    memcpy(&n, value->Data.constData(), 4);
    return n;
}

QStringList TRegistry::ReadMultiString(const QString& name) const {
    const auto value = FindValue(FRootKey, FView, FCurrentPath, name);
    if (!value)
        return {};
    if (value->Type != REG_MULTI_SZ)
        InvalidType(name);
    QStringList items = Utf16Text(value->Data).split(QChar(0));
    // Only trailing empty items are removed, which strips the double terminator. Empty items in
    // the middle stay, so a\0\0b\0\0 gives a, an empty item, and b.
    while (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const {
    const auto value = FindValue(FRootKey, FView, FCurrentPath, name);
    // Returns the raw bytes of any type, strings with their zero terminator included.
    return value ? value->Data : QByteArray();
}

QStringList TRegistry::GetKeyNames() const {
    QStringList names;
    for (const TLocation& location : Locate(FRootKey, FView, FCurrentPath))
        if (const TRegKey* key = location.Key())
            for (const int sub : key->SubKeys) {
                const QString& name = location.Hive->Keys[size_t(sub)].Name;
                // Names from later locations are skipped when already seen, ignoring case, and the
                // first spelling is kept.
                if (!names.contains(name, Qt::CaseInsensitive))
                    names.append(name);
            }
    return names;
}

QStringList TRegistry::GetValueNames() const {
    QStringList names;
    for (const TLocation& location : Locate(FRootKey, FView, FCurrentPath))
        if (const TRegKey* key = location.Key())
            for (const TRegValue& value : key->Values)
                if (!names.contains(value.Name, Qt::CaseInsensitive))
                    names.append(value.Name);
    return names;
}

bool TRegistry::HasSubKeys() const {
    // Builds the whole merged name list just to test for one entry.
    return !GetKeyNames().isEmpty();
}

/*
 * Moves variant caches to and from JSON files: SaveFile turns each dotted key into nested objects
 * and, given a path name, grafts that tree into the file's existing JSON at the path, while
 * LoadFile finds the object at the path and imports its leaves back as dotted keys. Booleans,
 * integers and floats keep their JSON kinds, and any other variant is written as its string form.
 * An auto-saving cache writes its file in its destructor. The process-wide caches are created
 * lazily under one mutex and dropped together by ReleaseGlobalCaches, which is also registered as
 * a Qt post routine.
 */
#include "foundation/core/cache.h"

#include "foundation/core/text_file.h"
#include "foundation/core/utils_log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <mutex>
#include <nlohmann/json.hpp>

using TJson = nlohmann::ordered_json;

namespace {

// toStdString yields UTF-8, the encoding nlohmann json takes for keys and strings.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Signed types, Char included, become JSON signed integers and unsigned types become unsigned
// ones; a QDate, for example, falls to the default and is stored as its string text.
TJson VariantToJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return Utf8(value.toString());
    }
}

QVariant JsonToVariant(const TJson& value) {
    switch (value.type()) {
    case TJson::value_t::boolean:
        return value.get<bool>();
    case TJson::value_t::number_integer:
        return QVariant::fromValue<qlonglong>(value.get<int64_t>());
    case TJson::value_t::number_unsigned:
        // Every JSON integer, signed or unsigned, comes back as a qlonglong variant.
        return QVariant::fromValue<qlonglong>(qlonglong(value.get<uint64_t>()));
    case TJson::value_t::number_float:
        return value.get<double>();
    case TJson::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    default:
        // Null, arrays and objects give an invalid QVariant.
        return {};
    }
}

// The object at a dotted path, created on the way; null when a member on the way holds a value.
TJson* ObjectAt(TJson& root, const QStringList& names) {
    TJson* node = &root;
    for (const QString& name : names) {
        // operator[] inserts a missing member as null, which becomes an empty object, so missing
        // levels are created; a member that holds a value ends the walk with null. With names
        // {"a","b"} and "a" holding 5, the result is null. Empty names return the root.
        TJson& child = (*node)[Utf8(name)];
        if (child.is_null())
            child = TJson::object();
        if (!child.is_object())
            return nullptr;
        node = &child;
    }
    return node;
}

// Read-only counterpart of ObjectAt: nothing is created, and a missing member or a value on the
// way gives null. Path "a.b" in {"a":{"b":1}} yields the node 1.
const TJson* FindAt(const TJson& root, const QString& path) {
    const TJson* node = &root;
    for (const QString& name : path.split(u'.')) {
        if (!node->is_object())
            return nullptr;
        auto it = node->find(Utf8(name));
        if (it == node->end())
            return nullptr;
        node = &*it;
    }
    return node;
}

TJson ParseFile(const QString& fileName) {
    try {
        return TJson::parse(LoadTextFile(fileName).toStdString());
    } catch (const TJson::exception& e) {
        // Parse errors become Exception naming the file; errors raised by LoadTextFile pass
        // through as they are.
        throw Exception(QStringLiteral("Bad JSON file %1: %2").arg(fileName, QString::fromUtf8(e.what())));
    }
}

// Nested objects recurse with the key plus a dot, so {"a":{"b":1,"c":[2]}} adds only "a.b" = 1;
// arrays and nulls are skipped. AddOrSet overwrites existing keys and runs their change
// procedures.
void Import(ICache<QVariant>& cache, const TJson& object, const QString& prefix) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix + QString::fromStdString(it.key());
        if (it->is_object())
            Import(cache, *it, key + u'.');
        else if (it->is_primitive() && !it->is_null() && !it->is_binary())
            cache.AddOrSet(key, JsonToVariant(*it));
    }
}

} // namespace

// Without a QCoreApplication the /proc/self/exe link names the executable. completeBaseName drops
// only the last suffix: "/opt/app/tool.bin" gives "/opt/app/tool.json".
QString DefaultCacheFileName() {
    QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                               : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QFileInfo info(exe);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".json");
}

TCacheVariant::~TCacheVariant() {
    // Destructors must not throw, so a failed save is logged instead of raised.
    if (!FAutoSave || FDic.Count() == 0 || FFileName.isEmpty())
        return;
    try {
        SaveFile(FFileName, FPathName);
    } catch (const std::exception& e) {
        TUtils::LogError(QStringLiteral("Settings cache not saved: %1").arg(ExceptionMessage(e)));
    }
}

void TCacheVariant::SaveFile(const QString& AFileName, const QString& APathName) {
    // The tree is built under the read lock; reading and writing the file happen after the lock is
    // released.
    TJson built = TJson::object();
    {
        TReadLock lock(Lockable());
        // An empty cache leaves any existing file untouched.
        if (FDic.Count() == 0)
            return;
        for (const auto& [key, value] : FDic.Items()) {
            QStringList names = key.split(u'.');
            const QString last = names.takeLast();
            TJson* parent = ObjectAt(built, names);
            TJson* existing = parent ? &(*parent)[Utf8(last)] : nullptr;
            // A key is skipped when a prefix already holds a value (no parent) or the key itself
            // is already an object. With "a" = 1 stored before "a.b", "a.b" is skipped; in the
            // other order "a" is, so insertion order decides which survives.
            if (!existing || existing->is_object()) {
                TUtils::LogError(
                    QStringLiteral("Cache key \"%1\" clashes with another key and is not saved to %2")
                        .arg(key, AFileName));
                continue;
            }
            *existing = VariantToJson(value);
        }
    }
    TJson document = std::move(built);
    if (!APathName.isEmpty()) {
        // With a path name, the rest of the file is kept and only the member at the path is
        // replaced; an unparsable file raises here, and a root that is not an object is replaced
        // by an empty one. PathName "app.cache" places the tree at {"app":{"cache":...}}.
        TJson whole = QFileInfo::exists(AFileName) ? ParseFile(AFileName) : TJson::object();
        if (!whole.is_object())
            whole = TJson::object();
        QStringList names = APathName.split(u'.');
        const QString last = names.takeLast();
        TJson* parent = ObjectAt(whole, names);
        if (!parent)
            throw Exception(QStringLiteral("%1 has no object at %2").arg(AFileName, APathName));
        (*parent)[Utf8(last)] = std::move(document);
        document = std::move(whole);
    }
    SaveTextFile(AFileName, QString::fromStdString(document.dump(-1, ' ', true)));
}

void TCacheVariant::LoadFile(const QString& AFileName, const QString& APathName) {
    // An empty name or absent file is a no-op and keeps the current entries.
    if (AFileName.isEmpty() || !QFileInfo::exists(AFileName))
        return;
    const TJson whole = ParseFile(AFileName);
    // A path that does not reach an object imports nothing and raises nothing.
    const TJson* object = APathName.isEmpty() ? &whole : FindAt(whole, APathName);
    if (object && object->is_object())
        Import(*this, *object, {});
}

void TCacheObject::ExecRead(const QString& AKey, const std::function<void(TObject*)>& AProc) const {
    // AProc runs while the read lock is held, and an absent key never calls it.
    TReadLock lock(Lockable());
    if (const auto* value = FDic.Find(AKey))
        AProc(*value);
}

void TCacheObject::ExecWrite(const QString& AKey, const std::function<void(TObject*)>& AProc) {
    // AProc runs under the write lock and receives the stored pointer, so it can change the object
    // but not which object the entry holds.
    TWriteLock lock(Lockable());
    if (auto* value = FDic.Find(AKey))
        AProc(*value);
}

namespace {

// One mutex guards creating and releasing all three shared pointers.
struct TGlobalCaches {
    std::mutex Lock;
    ICacheVariant Settings;
    ICacheObject Objects;
    ICacheVariant CipherKeys;
};

TGlobalCaches& Globals() {
    static TGlobalCaches globals;
    return globals;
}

} // namespace

ICacheVariant GlobalCacheVariant() {
    TGlobalCaches& g = Globals();
    std::lock_guard lock(g.Lock);
    if (!g.Settings) {
        // Saved while the application object still exists, unless released earlier.
        static std::once_flag finalization;
        // The post routine is registered once, and only if a QCoreApplication exists when the
        // settings cache is first made.
        if (QCoreApplication::instance())
            std::call_once(finalization, [] { qAddPostRoutine(&ReleaseGlobalCaches); });
        // true turns auto-save on; LoadFile() reads the default file with an empty path name.
        auto cache = std::make_shared<TCacheVariant>(true);
        try {
            cache->LoadFile();
        } catch (const std::exception& e) {
            // Start empty; the unreadable file stays until the next save replaces it.
            TUtils::LogError(ExceptionMessage(e));
        }
        // The cache is published only after loading, under g.Lock, so no caller sees it
        // half-filled.
        g.Settings = cache;
    }
    return g.Settings;
}

ICacheObject GlobalCacheObject() {
    TGlobalCaches& g = Globals();
    std::lock_guard lock(g.Lock);
    if (!g.Objects)
        g.Objects = std::make_shared<TCacheObject>();
    return g.Objects;
}

ICacheVariant GlobalCipherKeyCache() {
    TGlobalCaches& g = Globals();
    std::lock_guard lock(g.Lock);
    // Auto-save off: this cache's destructor never writes a file.
    if (!g.CipherKeys)
        g.CipherKeys = std::make_shared<TCacheVariant>(false);
    return g.CipherKeys;
}

void ReleaseGlobalCaches() {
    // The pointers are swapped out under the lock and dropped after it ends, so a settings save in
    // the destructor runs without g.Lock held; caches still referenced elsewhere live on, and a
    // later getter makes fresh ones.
    ICacheVariant settings, keys;
    ICacheObject objects;
    {
        TGlobalCaches& g = Globals();
        std::lock_guard lock(g.Lock);
        settings.swap(g.Settings);
        keys.swap(g.CipherKeys);
        objects.swap(g.Objects);
    }
}

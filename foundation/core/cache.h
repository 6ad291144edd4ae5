#pragma once

#include "foundation/core/abstract_lockable.h"
#include "platform/event.h"
#include "platform/exception.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The executable's path with its extension changed to ".json".
QString DefaultCacheFileName();

// A dictionary that keeps its keys in insertion order, so that caches save their entries in a stable order.
template <typename T> class TOrderedDic {
public:
    bool Contains(const QString& key) const { return FIndex.contains(key); }
    const T* Find(const QString& key) const {
        auto it = FIndex.constFind(key);
        return it == FIndex.cend() ? nullptr : &FItems[size_t(*it)].second;
    }
    T* Find(const QString& key) {
        auto it = FIndex.constFind(key);
        return it == FIndex.cend() ? nullptr : &FItems[size_t(*it)].second;
    }
    void Set(const QString& key, T value) {
        if (T* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        FIndex.insert(key, qsizetype(FItems.size()));
        FItems.emplace_back(key, std::move(value));
    }
    std::optional<std::pair<QString, T>> Extract(const QString& key) {
        auto it = FIndex.constFind(key);
        if (it == FIndex.cend())
            return std::nullopt;
        const qsizetype index = *it;
        std::pair<QString, T> pair = std::move(FItems[size_t(index)]);
        FItems.erase(FItems.begin() + index);
        FIndex.remove(key);
        for (auto& i : FIndex)
            if (i > index)
                --i;
        return pair;
    }
    void Clear() {
        FItems.clear();
        FIndex.clear();
    }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    const std::vector<std::pair<QString, T>>& Items() const { return FItems; }

private:
    std::vector<std::pair<QString, T>> FItems;
    QHash<QString, qsizetype> FIndex;
};

// Process-wide key-value cache: keys compared exactly, readers share a lock and writers take it alone.
// Change procedures registered for a key run (under the write lock, on the changing thread) before
// AddOrSet stores a new value; they must not change the same cache.
template <typename T> class ICache {
public:
    using TProc = std::function<void(const T&)>;

    virtual ~ICache() = default;

    virtual T Get(const QString& Key, const T& ADefault = T()) const = 0;
    virtual bool ContainsKey(const QString& Key) const = 0;
    virtual bool ContainsValue(const T& Value) const = 0;
    virtual int Count() const = 0;
    virtual ICache& AddOrSet(const QString& Key, const T& Value) = 0;
    virtual T GetOrAdd(const QString& Key, const T& Value) = 0;
    virtual ICache& Remove(const QString& Key) = 0;
    virtual std::optional<std::pair<QString, T>> ExtractPair(const QString& Key) = 0;
    virtual bool TryGetValue(const QString& Key, T& Value) const = 0;
    virtual bool TryAdd(const QString& Key, const T& Value) = 0;
    virtual ICache& Clear() = 0;
    virtual void RegisterEvent(const QString& AName, const QString& AConfigName, TProc AProc) = 0;
    virtual void SaveFile(const QString& AFileName, const QString& APathName) = 0;
    // Raises EInvalidOperation "Dosya Adı Belirlenmemiş." when ConfigFile is empty.
    virtual void SaveFile() = 0;
    virtual void LoadFile(const QString& AFileName, const QString& APathName) = 0;
    virtual void LoadFile() = 0;
    virtual QString ConfigFile() const = 0;
    virtual void SetConfigFile(const QString& Value) = 0;
    virtual QString PathName() const = 0;
    virtual void SetPathName(const QString& Value) = 0;
    virtual bool AutoSave() const = 0;
    virtual void SetAutoSave(bool Value) = 0;
    // A copy of the entries in the dictionary's order.
    virtual std::vector<std::pair<QString, T>> Dic() const = 0;
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

template <typename T> class TCacheBase : public ICache<T>, public TAbstractLockable {
public:
    using typename ICache<T>::TProc;

    // The file is the executable's path with the extension ".json".
    explicit TCacheBase(bool ASave) : FFileName(DefaultCacheFileName()), FAutoSave(ASave) {}
    ~TCacheBase() override = default;

    T Get(const QString& Key, const T& ADefault = T()) const override {
        TReadLock lock(Lockable());
        const T* value = FDic.Find(Key);
        return value ? *value : ADefault;
    }
    bool ContainsKey(const QString& Key) const override {
        TReadLock lock(Lockable());
        return FDic.Contains(Key);
    }
    bool ContainsValue(const T& Value) const override {
        TReadLock lock(Lockable());
        for (const auto& item : FDic.Items())
            if (item.second == Value)
                return true;
        return false;
    }
    int Count() const override {
        TReadLock lock(Lockable());
        return int(FDic.Count());
    }
    ICache<T>& AddOrSet(const QString& Key, const T& Value) override {
        TWriteLock lock(Lockable());
        if (const auto* procs = FDicEvent.Find(Key))
            for (const auto& proc : procs->Items())
                proc.second(Value);
        FDic.Set(Key, Value);
        return *this;
    }
    T GetOrAdd(const QString& Key, const T& Value) override {
        if (!ContainsKey(Key))
            AddOrSet(Key, Value);
        return Value;
    }
    ICache<T>& Remove(const QString& Key) override {
        TWriteLock lock(Lockable());
        FDic.Extract(Key);
        return *this;
    }
    std::optional<std::pair<QString, T>> ExtractPair(const QString& Key) override {
        TWriteLock lock(Lockable());
        return FDic.Extract(Key);
    }
    bool TryGetValue(const QString& Key, T& Value) const override {
        TReadLock lock(Lockable());
        const T* found = FDic.Find(Key);
        Value = found ? *found : T();
        return found != nullptr;
    }
    bool TryAdd(const QString& Key, const T& Value) override {
        TWriteLock lock(Lockable());
        if (FDic.Contains(Key))
            return false;
        FDic.Set(Key, Value);
        return true;
    }
    ICache<T>& Clear() override {
        {
            TWriteLock lock(Lockable());
            FDic.Clear();
        }
        if (AutoSave())
            SaveFile();
        return *this;
    }
    void RegisterEvent(const QString& AName, const QString& AConfigName, TProc AProc) override {
        TWriteLock lock(Lockable());
        TOrderedDic<TProc>* procs = FDicEvent.Find(AConfigName);
        if (!procs) {
            FDicEvent.Set(AConfigName, {});
            procs = FDicEvent.Find(AConfigName);
        }
        procs->Set(AName, std::move(AProc));
    }
    void SaveFile(const QString&, const QString&) override {}
    void SaveFile() override {
        const QString file = ConfigFile();
        if (file.isEmpty())
            throw EInvalidOperation(QStringLiteral("Dosya Adı Belirlenmemiş."));
        SaveFile(file, PathName());
    }
    void LoadFile(const QString&, const QString&) override {}
    void LoadFile() override { LoadFile(ConfigFile(), PathName()); }
    QString ConfigFile() const override {
        TReadLock lock(Lockable());
        return FFileName;
    }
    void SetConfigFile(const QString& Value) override {
        TWriteLock lock(Lockable());
        FFileName = Value;
    }
    QString PathName() const override {
        TReadLock lock(Lockable());
        return FPathName;
    }
    void SetPathName(const QString& Value) override {
        TWriteLock lock(Lockable());
        FPathName = Value;
    }
    bool AutoSave() const override {
        TReadLock lock(Lockable());
        return FAutoSave;
    }
    void SetAutoSave(bool Value) override {
        TWriteLock lock(Lockable());
        FAutoSave = Value;
    }
    std::vector<std::pair<QString, T>> Dic() const override {
        TReadLock lock(Lockable());
        return FDic.Items();
    }

protected:
    ILockable& Lockable() const { return const_cast<TCacheBase&>(*this); }

    TOrderedDic<T> FDic;
    TOrderedDic<TOrderedDic<TProc>> FDicEvent;
    QString FFileName;
    QString FPathName;
    bool FAutoSave;
};

// String keys to values (Boolean, integer, floating or string), kept in a JSON file: a key "a.b" is
// the member b of the object a. A value that clashes with an object path is logged to Error.Log and
// left out of the file.
class TCacheVariant : public TCacheBase<QVariant> {
public:
    explicit TCacheVariant(bool ASave = false) : TCacheBase<QVariant>(ASave) {}
    // The auto-saving cache writes its file when the last reference goes.
    ~TCacheVariant() override;

    using TCacheBase<QVariant>::SaveFile;
    using TCacheBase<QVariant>::LoadFile;
    void SaveFile(const QString& AFileName, const QString& APathName) override;
    // A missing file loads nothing; an unreadable one raises Exception and leaves the cache as it was.
    void LoadFile(const QString& AFileName, const QString& APathName) override;
};

// String keys to object references, which the cache does not own.
class TCacheObject : public TCacheBase<TObject*> {
public:
    TCacheObject() : TCacheBase<TObject*>(false) {}

    void ExecRead(const QString& AKey, const std::function<void(TObject*)>& AProc) const;
    void ExecWrite(const QString& AKey, const std::function<void(TObject*)>& AProc);
};

using ICacheVariant = std::shared_ptr<ICache<QVariant>>;
using ICacheObject = std::shared_ptr<ICache<TObject*>>;

// The settings cache: loaded from its file on first use (an unreadable file starts it empty and is
// logged), saved when released.
ICacheVariant GlobalCacheVariant();
ICacheObject GlobalCacheObject();
// The in-memory cache of the cipher-key registry; never saved.
ICacheVariant GlobalCipherKeyCache();
// Releases the process-wide caches (the settings cache writes its file); called at shut-down.
void ReleaseGlobalCaches();

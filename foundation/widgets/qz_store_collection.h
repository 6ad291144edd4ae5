#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class TQzStoreCollection;

enum class TauVarType { auVtString, auVtBoolean, auVtInteger, auVtInt64, auVtExtended };

// The program's variable an item reads and writes; its type is the item's type. Not owned.
using TQzStoreVar = std::variant<std::monostate, QString*, bool*, int32_t*, int64_t*, long double*>;

// One value an administrator may change: a name (trimmed, upper case, unique in its collection ignoring
// case), a description, and the variable it is kept in.
class TQzStoreCollectionItem {
public:
    explicit TQzStoreCollectionItem(TQzStoreCollection* ACollection) : FCollection(ACollection) {}

    const QString& Name() const { return FName; }
    // A blank name clears it; a name another item has raises Exception.
    void SetName(const QString& Value);
    QString DisplayName() const;
    QString Aciklama;
    bool IniSave = true;
    TQzStoreVar PVar;
    TauVarType VarType() const;

    // The variable's value (invalid when there is none), and a new one converted to its type; a text
    // that is no value of that type leaves the variable as it is and returns false.
    QVariant GetValue() const;
    bool SetValue(const QVariant& Value);
    // The value as the store file and the editor write it.
    QString ValueText() const;

private:
    TQzStoreCollection* FCollection;
    QString FName;
};

class TQzStoreCollection {
public:
    TQzStoreCollectionItem& Add();
    TQzStoreCollectionItem& Insert(int Index);
    int Count() const { return int(FItems.size()); }
    TQzStoreCollectionItem& Items(int Index) const { return *FItems.at(size_t(Index)); }
    bool DoesNameExist(const QString& Name) const;
    // The item of that name ignoring case (the last when several), or null.
    TQzStoreCollectionItem* FindItem(const QString& AItemName) const;
    // Copies the items of another collection.
    void Assign(const TQzStoreCollection& Source);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TQzStoreCollectionItem>> FItems;
};

// The type's name as the editor shows it ("String", "Boolean", "Integer", "Int64", "Extended").
QString VarTypeName(TauVarType Type);

// What the editor window needs of the store's owner.
class IQzStoreOwner {
public:
    virtual ~IQzStoreOwner() = default;
    virtual TQzStoreCollection& QzStore() = 0;
    // Puts a value into an item, through the owner's change event.
    virtual void ApplyValue(TQzStoreCollectionItem& Item, const QVariant& Value) = 0;
    virtual void SaveStore() = 0;
    // Deletes the store file.
    virtual void Sifirla() = 0;
};

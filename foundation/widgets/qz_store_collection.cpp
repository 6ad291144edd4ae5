/*
 * Items bind a name to a pointer to a program variable held in a variant. The variant's
 * alternative fixes the item's type, and GetValue, SetValue and ValueText convert through it.
 * SetName keeps names unique by asking the owning collection, reached through a back pointer set
 * at creation. The collection owns its items through unique_ptr, while the variables themselves
 * stay the program's.
 */
#include "foundation/widgets/qz_store_collection.h"

#include "platform/exception.h"
#include "platform/format_float.h"

#include <algorithm>
#include <climits>

TauVarType TQzStoreCollectionItem::VarType() const {
    // Indexes follow TQzStoreVar: 1 QString*, 2 bool*, 3 int32_t*, 4 int64_t*, 5 long double*.
    // Both monostate (0) and bool* fall to Boolean.
    switch (PVar.index()) {
    case 1:
        return TauVarType::auVtString;
    case 3:
        return TauVarType::auVtInteger;
    case 4:
        return TauVarType::auVtInt64;
    case 5:
        return TauVarType::auVtExtended;
    default:
        return TauVarType::auVtBoolean;
    }
}

void TQzStoreCollectionItem::SetName(const QString& Value) {
    const QString name = Value.trimmed().toUpper();
    if (name.isEmpty()) {
        FName.clear();
        return;
    }
    // The check is skipped when the new name equals the current one ignoring case, so renaming
    // "abc" to "ABC" does not collide with itself. An item without a collection never checks.
    if (name.compare(FName, Qt::CaseInsensitive) != 0 && FCollection && FCollection->DoesNameExist(name))
        throw Exception(QStringLiteral("\"%1\" adında item mevcuttur.").arg(Value.trimmed()));
    FName = name;
}

QString TQzStoreCollectionItem::DisplayName() const {
    return FName.isEmpty() ? QStringLiteral("<.....>") : FName;
}

QVariant TQzStoreCollectionItem::GetValue() const {
    // A null pointer of any type gives an invalid QVariant, as monostate does.
    if (auto* s = std::get_if<QString*>(&PVar); s && *s)
        return **s;
    if (auto* b = std::get_if<bool*>(&PVar); b && *b)
        return **b;
    if (auto* i = std::get_if<int32_t*>(&PVar); i && *i)
        return **i;
    if (auto* i = std::get_if<int64_t*>(&PVar); i && *i)
        return qlonglong(**i);
    // A long double is narrowed to double, the widest floating type QVariant is given here.
    if (auto* f = std::get_if<long double*>(&PVar); f && *f)
        return double(**f);
    return {};
}

namespace {

bool ToBool(const QVariant& Value, bool& Out) {
    // Accepts a real bool, "True" or "False" in any case, or integer text (non-zero is true).
    // "yes" or "1.5" fails and leaves Out unchanged.
    if (Value.typeId() == QMetaType::Bool) {
        Out = Value.toBool();
        return true;
    }
    const QString text = Value.toString().trimmed();
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
        Out = true;
        return true;
    }
    if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
        Out = false;
        return true;
    }
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (ok)
        Out = n != 0;
    return ok;
}

bool ToNumber(const QVariant& Value, long double& Out) {
    if (Value.typeId() == QMetaType::Double || Value.typeId() == QMetaType::Int ||
        Value.typeId() == QMetaType::LongLong) {
        Out = Value.toDouble();
        return true;
    }
    const QString text = Value.toString().trimmed();
    bool ok = false;
    double number = 0;
    if (TryStrToFloat(text, number)) {
        Out = number;
        return true;
    }
    number = text.toDouble(&ok);
    if (ok)
        Out = number;
    return ok;
}

} // namespace

bool TQzStoreCollectionItem::SetValue(const QVariant& Value) {
    if (auto* s = std::get_if<QString*>(&PVar); s && *s) {
        **s = Value.toString();
        return true;
    }
    if (auto* b = std::get_if<bool*>(&PVar); b && *b)
        return ToBool(Value, **b);
    long double number = 0;
    if (auto* i = std::get_if<int32_t*>(&PVar); i && *i) {
        bool ok = false;
        // The text is parsed as 64 bits, then range checked: "3000000000" fails rather than
        // wrapping, and "1.5" fails because toLongLong rejects decimals.
        const qlonglong n = Value.toString().trimmed().toLongLong(&ok);
        if (!ok || n < INT32_MIN || n > INT32_MAX)
            return false;
        **i = int32_t(n);
        return true;
    }
    if (auto* i = std::get_if<int64_t*>(&PVar); i && *i) {
        bool ok = false;
        const qlonglong n = Value.toString().trimmed().toLongLong(&ok);
        if (ok)
            **i = n;
        return ok;
    }
    // The value reaches the long double as a double from ToNumber, so it keeps only double
    // precision.
    if (auto* f = std::get_if<long double*>(&PVar); f && *f && ToNumber(Value, number)) {
        **f = number;
        return true;
    }
    // This is reached for monostate or a null pointer.
    return false;
}

QString TQzStoreCollectionItem::ValueText() const {
    if (auto* s = std::get_if<QString*>(&PVar); s && *s)
        return **s;
    if (auto* b = std::get_if<bool*>(&PVar); b && *b)
        return **b ? QStringLiteral("True") : QStringLiteral("False");
    if (auto* i = std::get_if<int32_t*>(&PVar); i && *i)
        return QString::number(**i);
    if (auto* i = std::get_if<int64_t*>(&PVar); i && *i)
        return QString::number(**i);
    if (auto* f = std::get_if<long double*>(&PVar); f && *f)
        return FloatToStr(double(**f));
    return {};
}

TQzStoreCollectionItem& TQzStoreCollection::Add() {
    // Each item gets this collection as its back pointer, so SetName checks names against its
    // siblings.
    FItems.push_back(std::make_unique<TQzStoreCollectionItem>(this));
    return *FItems.back();
}

TQzStoreCollectionItem& TQzStoreCollection::Insert(int Index) {
    // The index is clamped: -3 inserts at the front, and 99 with 4 items appends.
    Index = std::clamp(Index, 0, Count());
    return **FItems.insert(FItems.begin() + Index, std::make_unique<TQzStoreCollectionItem>(this));
}

bool TQzStoreCollection::DoesNameExist(const QString& Name) const {
    return FindItem(Name) != nullptr;
}

TQzStoreCollectionItem* TQzStoreCollection::FindItem(const QString& AItemName) const {
    // Every item is scanned and the last match kept. Blank-named items never match, and only the
    // searched name is trimmed because stored names were trimmed by SetName.
    TQzStoreCollectionItem* found = nullptr;
    for (const auto& item : FItems)
        if (!item->Name().isEmpty() && item->Name().compare(AItemName.trimmed(), Qt::CaseInsensitive) == 0)
            found = item.get();
    return found;
}

void TQzStoreCollection::Assign(const TQzStoreCollection& Source) {
    // The guard is needed because clearing first would destroy the source's items.
    if (&Source == this)
        return;
    FItems.clear();
    for (const auto& from : Source.FItems) {
        TQzStoreCollectionItem& item = Add();
        item.SetName(from->Name());
        item.Aciklama = from->Aciklama;
        item.IniSave = from->IniSave;
        // The pointer is copied, so both collections read and write the same program variables.
        item.PVar = from->PVar;
    }
}

QString VarTypeName(TauVarType Type) {
    // The order matches TauVarType's enumerators, which index the table.
    static const char* const names[] = {"String", "Boolean", "Integer", "Int64", "Extended"};
    return QString::fromLatin1(names[int(Type)]);
}

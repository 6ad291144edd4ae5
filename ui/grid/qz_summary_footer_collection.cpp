/*
 * Keeps a grid footer's designed statistics as a vector of items, one per field name. Names change
 * only through SetFieldName, which refuses duplicates and stores them in upper case. FindItem
 * ignores case when it looks a name up, while DesignedType compares exactly.
 */
#include "ui/grid/qz_summary_footer_collection.h"

#include "platform/exception.h"

QString TQz_SummaryFooterCollectionItem::DisplayName() const {
    return FName.isEmpty() ? QStringLiteral("<.....>") : FName;
}

TQz_SummaryFooterCollectionItem& TQz_SummaryFooterCollection::Add() {
    FItems.emplace_back();
    return FItems.back();
}

TQz_SummaryFooterCollectionItem& TQz_SummaryFooterCollection::Insert(int Index) {
    // The index is clamped. With three items, Insert(-2) inserts at 0 and Insert(7) appends at 3.
    const size_t at = static_cast<size_t>(std::clamp(Index, 0, Count()));
    return *FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(at), {});
}

void TQz_SummaryFooterCollection::SetFieldName(int Index, const QString& Value) {
    TQz_SummaryFooterCollectionItem& item = Items(Index);
    const QString name = Value.trimmed();
    if (name.isEmpty()) {
        item.FName.clear();
        return;
    }
    // The check runs before this item's name changes, so giving an item the name it already has
    // (in any case) also throws.
    if (DoesNameExist(name))
        throw Exception(QStringLiteral("\"%1\" adında item mevcuttur.").arg(name));
    item.FName = name.toUpper();
}

bool TQz_SummaryFooterCollection::DoesNameExist(const QString& Name) const {
    for (const auto& item : FItems)
        if (item.FName.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TQz_SummaryFooterCollectionItem* TQz_SummaryFooterCollection::FindItem(const QString& AItemName) {
    TQz_SummaryFooterCollectionItem* found = nullptr;
    // The loop does not stop at the first match, so among duplicate names the last item wins.
    for (auto& item : FItems)
        if (item.FName.compare(AItemName, Qt::CaseInsensitive) == 0)
            found = &item;
    return found;
}

TMathType TQz_SummaryFooterCollection::DesignedType(const QString& FieldName) const {
    for (const auto& item : FItems)
        if (item.FName == FieldName)
            return item.MathType;
    return TMathType::mtnone;
}

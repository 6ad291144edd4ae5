#pragma once

#include <QString>
#include <vector>

// The statistic a footer box shows; the numbers are stored in the settings files.
enum class TMathType : unsigned char {
    mtnone = 0,
    mttoplami = 1,
    mtortlamasi = 2,
    mtsayisi = 3,
    mtmax = 4,
    mtmin = 5
};

// The designed statistic of one field.
class TQz_SummaryFooterCollectionItem {
public:
    QString FieldName() const { return FName; }
    TMathType MathType = TMathType::mtnone;
    // "<.....>" for an item without a name.
    QString DisplayName() const;

private:
    friend class TQz_SummaryFooterCollection;
    QString FName;
};

// The designed statistics of a grid's footer, one item per field name.
class TQz_SummaryFooterCollection {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TQz_SummaryFooterCollectionItem& Items(int Index) { return FItems.at(static_cast<size_t>(Index)); }
    TQz_SummaryFooterCollectionItem& Add();
    TQz_SummaryFooterCollectionItem& Insert(int Index);
    // Sets an item's field name: blank clears it, a name any item already has raises
    // "\"%s\" adında item mevcuttur.", anything else is stored trimmed in upper case.
    void SetFieldName(int Index, const QString& Value);
    bool DoesNameExist(const QString& Name) const;
    // The last item of that name (ignoring case), or null.
    TQz_SummaryFooterCollectionItem* FindItem(const QString& AItemName);
    // The designed type of the field: the first item whose name equals the field name in upper case.
    TMathType DesignedType(const QString& FieldName) const;

private:
    std::vector<TQz_SummaryFooterCollectionItem> FItems;
};

#pragma once

#include <QPointer>
#include <QString>
#include <vector>

class TQZRXDBGrid;

enum class TQZDBGridDGType { dgtDetail, dgtSubTotal, dgtHeader };

// A grid exported together with its master grid. The link clears itself when that grid goes.
struct TDetailGrid {
    QPointer<TQZRXDBGrid> Grid;
    TQZDBGridDGType GridType = TQZDBGridDGType::dgtDetail;
    int Index = 0;
    // The linked grid's name, else "Item" and the item's index.
    QString DisplayName() const;
};

class TDetailGrids {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TDetailGrid& Items(int Index) { return FItems.at(static_cast<size_t>(Index)); }
    TDetailGrid& Add();
    // Adds an item and moves it to Index.
    TDetailGrid& Insert(int Index);
    void Delete(int Index);
    void Clear();

private:
    void Renumber();
    std::vector<TDetailGrid> FItems;
};

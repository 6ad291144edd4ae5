#pragma once

#include "workbook/core/item_pool.h"
#include "workbook/core/range_rects.h"
#include "workbook/core/xls_value.h"
#include "workbook/formula/kept_formula.h"
#include "workbook/model/xls_hyperlink.h"
#include "workbook/model/xls_items.h"

#include <QVariant>
#include <concepts>
#include <functional>
#include <unordered_map>

class TCells;

// One cell: a value, a format and, now and then, texts beside them. A cell is 16 bytes in its sheet's
// storage: where it is, its format, and its value as a tagged union whose text is a number in the
// workbook's string pool; the sheet's cells it belongs to are found from where it lies. Formulas, hyperlinks,
// run formats and the rarer value types are kept by the sheet's cells beside the cells that have them. A cell
// that a lookup made stays temporary until it gets a value or a format.
class TCell final : public TXLSFormatted<TCell> {
public:
    TCell(TCells* AOwner, int ARow, int ACol);
    // A cell as a file holds it: value and format taken as they are (a text's user already counted).
    TCell(TCells* AOwner, int ARow, int ACol, const TCellValue& AValue, int AXFTableIndex) noexcept;
    ~TCell();
    TCell(const TCell&) = delete;
    TCell& operator=(const TCell&) = delete;

    int Row() const { return FRow; }
    int Col() const { return FCol; }
    bool Stored() const { return FState & StoredBit; }
    // The cells a cell belongs to, from the page of their pool it lies in.
    TCells* Owner() const { return static_cast<TCells*>(TItemPool<TCell>::OwnerOf(this)); }
    TCommonWorkbookCellData* CommonData() const;
    int XFTableIndex() const { return int(FXFTableIndex); }

    // A stored cell is removed and destroyed (the caller's pointer is dead afterwards). A change of the
    // value or formula of part of an array formula, this among them, raises EXLS_PARTOFARRAY before
    // anything changes.
    void Clear();

    // Numbers, most values of a sheet, made inline; the other kinds out of line.
    QVariant Value() const {
        if (ValueKind() == TValueKind::Double)
            return RawValue().Number;
        if (ValueKind() == TValueKind::Int)
            return RawValue().Int;
        return OtherValue();
    }
    void SetValue(const QVariant& V);
    // The common types as they are, without a variant made and taken apart for each cell; only for
    // exactly these types, so that a bool or a char* still goes the variant's way.
    template <typename T>
    requires std::same_as<T, int> || std::same_as<T, double> || std::same_as<T, QString>
    void SetValue(const T& V) {
        if constexpr (std::is_same_v<T, int>)
            SetNumber(TValueKind::Int, TCellValue::OfInt(V).Bits);
        else if constexpr (std::is_same_v<T, double>)
            SetNumber(TValueKind::Double, TCellValue::OfNumber(V).Bits);
        else
            SetText(V);
    }
    // The value as the cell holds it, for those who go through many cells.
    TValueKind ValueKind() const { return TValueKind(FState & KindMask); }
    TCellValue RawValue() const {
        TCellValue value;
        value.Kind = ValueKind();
        value.Bits = FBits;
        return value;
    }

    QString Formula() const;
    // The formula's text as the cell keeps it (UTF-8), without a copy: valid until the cell's texts change.
    QByteArrayView FormulaBytes() const;
    // Replaces a kept formula too.
    void SetFormula(const QString& Value);
    // The formula's text as the cell keeps it (UTF-8), rewritten in place by Rewrite, which gives the new
    // text or a null view to keep it: for a walk over a workbook's formulas, one look-up of the cell's
    // texts for both. False for a cell without a formula text.
    bool RewriteFormulaBytes(const std::function<QByteArrayView(QByteArrayView)>& Rewrite);
    // A formula read from a file that could not become text, written back as it was read.
    std::optional<TKeptFormula> KeptFormula() const;
    void SetKeptFormula(const TKeptFormula& Value);
    QString Hyperlink() const;
    bool HasHyperlink() const;
    // A new address also makes the hyperlink cover the cell alone again.
    void SetHyperlink(const QString& Value);
    // The cells the hyperlink covers: the cell itself, or an area of a file whose first cell it is.
    TRangeRect HyperlinkArea() const;
    void SetHyperlinkArea(int ALastRow, int ALastColumn);
    TCellHyperlinkType HyperlinkType() const;
    void SetHyperlinkType(TCellHyperlinkType Value);
    QString RichFormat() const;
    void SetRichFormat(const QString& Value);
    // Whether the cell has any of the texts above; most have none.
    bool HasTexts() const { return FState & HasTextsBit; }
    QString ValueAsString() const;

    // Value, texts and format of Source; stored when Source is.
    void AssignCellData(const TCell& Source);

private:
    friend class TCells;
    friend class TXLSFormatted<TCell>;
    template <typename> friend class TXLSItemList;
    void SetRawXFTableIndex(int Value) { FXFTableIndex = uint32_t(Value); }
    void SetStored(bool Value) { FState = uint8_t(Value ? FState | StoredBit : FState & ~StoredBit); }
    void SetHasTexts(bool Value) { FState = uint8_t(Value ? FState | HasTextsBit : FState & ~HasTextsBit); }
    void SetKind(TValueKind Kind) { FState = uint8_t((FState & ~KindMask) | uint8_t(Kind)); }
    // A cell joins its sheet's stored cells at its first real change.
    void StoreItem();
    // Before the cell's value or formula changes: raises when the cell is part of an array formula
    // (TSheet::BeforeCellsWrite); the cell's own array of one cell goes.
    void BeforeWrite();
    // Cells take format changes themselves; only rows and columns pass them on.
    template <typename F> void PropagateFormat(const F&) {}
    void InheritRowColumnFormat();
    QByteArray TaggedText(const QByteArray& Tag) const;
    QByteArrayView TaggedTextView(const QByteArray& Tag) const;
    void SetTaggedText(const QByteArray& Tag, const QByteArray& Value);
    void SetTaggedTextAndStore(const QByteArray& Tag, const QString& Value);
    QVariant OtherValue() const;
    void SetNumber(TValueKind Kind, uint64_t Bits);
    void SetText(const QString& Text);
    // Lets go of the text or the value kept beside the cell.
    void ReleaseValue();
    // Takes a value whose text, if any, is held for the cell already; AOther is the value of a
    // rarer type.
    void TakeValue(const TCellValue& AValue, const QVariant* AOther);
    // What the cell holds, apart from where it is and whether it is stored, with its text held once
    // more for the content; taking it hands that hold over.
    struct TContent {
        TCellValue Value;
        QVariant Other;
        QByteArray Texts;
        uint32_t XFTableIndex = 0;
    };
    TContent Content() const;
    void TakeContent(const TContent& AContent);

    uint16_t FRow;
    uint8_t FCol;
    // The value's kind and two flags in one byte, written whole where a cell is made.
    static constexpr uint8_t KindMask = 0x0F, StoredBit = 0x10, HasTextsBit = 0x20;
    uint8_t FState;
    uint32_t FXFTableIndex;
    uint64_t FBits; // the payload of the value, as TCellValue holds it
};

extern template class TXLSFormatted<TCell>;

// The cells of a sheet, found by (row, column), in the order they were stored.
class TCells : public TXLSItemList<TCell> {
public:
    explicit TCells(TSheet* AOwner);
    ~TCells() override;

    TSheet* Sheet() const { return FOwner; }
    TCommonWorkbookCellData* CommonData() const { return FCommonWorkbookCellData; }
    uint32_t GetItemKey(const TCell* Item) const override;
    // The stored cell or a temporary one, which lives until the next lookup of a missing cell.
    TCell* GetCell(int ARow, int ACol);
    // Stores a cell with a value and format as a file holds them, taken as they are, without checks and
    // without a format from its row or column; a cell stored there already takes them over. A negative
    // AXFTableIndex keeps the cell's format. A text value must be held for the cell by the caller.
    [[gnu::always_inline]] TCell* LoadCell(int ARow, int ACol, const TCellValue& AValue, int AXFTableIndex) {
        // The common case: a new cell after every stored one, with a format of its own.
        const uint32_t key = CellKey(ARow, ACol);
        if (AXFTableIndex >= 0 && ValidRow(ARow) && ValidColumn(ACol) && CanAppendInRun(key)) {
            TCell* cell = FPool.Create(this, ARow, ACol, AValue, AXFTableIndex);
            AppendInRun(cell, key);
            return cell;
        }
        return LoadCellElsewhere(ARow, ACol, AValue, AXFTableIndex);
    }
    // Cells a reader stores one after another, each after every stored one and with a format of its own,
    // as a sheet's records hold them: made straight in the pool's next slots, with the sheet's count of
    // cells brought up to date once a page (or at Flush) rather than once a cell. Nothing else may use the
    // cells between a Flush and the next Load.
    class TAppender {
    public:
        explicit TAppender(TCells& ACells) : FCells(ACells) { Refill(); }
        ~TAppender() { Flush(); }
        TAppender(const TAppender&) = delete;
        TAppender& operator=(const TAppender&) = delete;

        // As LoadCell does, with a format of the workbook's table (AXFTableIndex >= 0).
        [[gnu::always_inline]] void Load(int ARow, int ACol, const TCellValue& AValue, int AXFTableIndex) {
            const uint32_t key = CellKey(ARow, ACol);
            if (FNext != FEnd && int64_t(key) > FMaxKey && ValidRow(ARow) && ValidColumn(ACol)) {
                TCell* cell = new (FNext++) TCell(&FCells, ARow, ACol, AValue, AXFTableIndex);
                cell->SetStored(true);
                FMaxKey = key;
                return;
            }
            Flush();
            FCells.LoadCell(ARow, ACol, AValue, AXFTableIndex);
            Refill();
        }
        // The cells made so far counted in; the cells may be used until the next Refill.
        void Flush() {
            if (FNext == FFirst)
                return;
            FCells.FPool.TakeInPage(size_t(FNext - FFirst));
            FCells.AddLaidOut(int(FNext - FFirst), uint32_t(FMaxKey), FNext != FEnd ? FNext : nullptr);
            FFirst = FNext;
        }
        // Back to loading after the cells were used otherwise.
        void Refill() {
            TCell *first, *end;
            FCells.FPool.RoomInPage(first, end);
            const bool next = first != end && FCells.LaysOutNext(first);
            FFirst = FNext = next ? first : nullptr;
            FEnd = next ? end : nullptr;
            FMaxKey = FCells.LaidOutMaxKey();
        }

    private:
        TCells& FCells;
        TCell* FFirst = nullptr; // where the cells not yet counted in start
        TCell* FNext = nullptr;
        TCell* FEnd = nullptr;
        int64_t FMaxKey = -1;
    };

    // The value of V as a cell holds it, with its text held; a rarer type goes to Other.
    TCellValue ToCellValue(const QVariant& V, QVariant& Other) const;
    // Room for ACount cells without growing.
    void Reserve(int ACount) {
        ReserveItems(ACount);
        FPool.Reserve(size_t(std::max(ACount, 0)));
    }
    TCell* FindCell(int ARow, int ACol) const { return ItemByKey(CellKey(ARow, ACol)); }
    TCell* CellByIndex(int Index) const { return GetItemByIndex(Index); }
    // The stored cells in their order, Count() of them, as a list of pointers; valid until a cell is
    // stored or removed. A sheet read or filled row by row keeps no such list until it is asked for:
    // ItemsByIndex walks the cells without one.
    TCell* const* StoredCells() const { return Items(); }
    // Whether any cell has a text beside its value (a formula, hyperlink or run format).
    bool AnyCellTexts() const { return !FExtras.empty(); }
    int CellsWithTexts() const { return int(FExtras.size()); }
    void DeleteCell(TCell* Cell) { DeleteItem(Cell); }

    // Every stored cell inside ARect, by looking up each place or by walking the stored cells,
    // whichever is fewer steps; StoredCellSteps tells how many. Apply must not add or remove cells.
    void ForEachStoredCell(const TRangeRect& ARect, const std::function<void(TCell&)>& Apply);
    int64_t StoredCellSteps(const TRangeRect& ARect) const;

    // A clear that takes in part of an array formula raises EXLS_PARTOFARRAY before anything changes;
    // one that takes in all of it removes it.
    void ClearCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn);
    void MoveCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                        int ADestLeftColumn);
    void CopyCellsRange(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                        int ADestLeftColumn);
    // The routine behind both, for the cells alone: a move replaces every stored cell where the block
    // lands; a copy replaces only those a copied cell lands on, and takes the copied cells' comments,
    // merged areas, validations, conditional formats and array formulas along (TSheet::CopyCellArrays and
    // TSheet::CopyCellRules).
    void MoveOrCopyCells(int ATopRow, int ABottomRow, int ALeftColumn, int ARightColumn, int ADestTopRow,
                         int ADestLeftColumn, bool Move);

    // The key of a cell position among a sheet's cells.
    static uint32_t CellKey(int Row, int Col) {
        return uint32_t(Row & 0xFFFF) << 16 | uint32_t(Col & 0xFFFF);
    }

protected:
    void DisposeItem(TCell* Item) override { FPool.Destroy(Item); }

private:
    friend class TCell;
    TCell* LoadCellElsewhere(int ARow, int ACol, const TCellValue& AValue, int AXFTableIndex);
    void StoreCell(TCell* Cell);
    // What a few cells keep beside them: their tagged texts and a value of a rarer type.
    struct TExtras {
        QByteArray Texts;
        QVariant Other;
    };
    TExtras* FindExtras(const TCell* Cell) {
        const auto it = FExtras.find(Cell);
        return it == FExtras.end() ? nullptr : &it->second;
    }
    TExtras& Extras(const TCell* Cell) { return FExtras[Cell]; }
    void DropExtrasIfEmpty(const TCell* Cell);

    TSheet* FOwner;
    TCommonWorkbookCellData* FCommonWorkbookCellData;
    TItemPool<TCell> FPool;
    std::unordered_map<const TCell*, TExtras> FExtras;
};

inline uint32_t CellKey(int Row, int Col) {
    return TCells::CellKey(Row, Col);
}

inline void TCell::StoreItem() {
    if (!Stored())
        Owner()->StoreCell(this);
}

inline void TCells::StoreCell(TCell* Cell) {
    if (FPreventStoreItems)
        return;
    // A cell after every stored one, as when a sheet is filled row by row, joins the sorted run.
    const uint32_t key = CellKey(Cell->Row(), Cell->Col());
    if (CanAppendInRun(key))
        AppendInRun(Cell, key);
    else
        AppendStored(Cell, key);
    if (FTmpItem == Cell)
        FTmpItem = nullptr;
}

// The grid host functions. The library grid shows one column per field of its dataset; "adding" a
// column shows the field's column with that caption and width after the ones shown before it, and
// "emptying" the columns hides the others.
#include "platform/exception.h"
#include "script/host/classes/qz_ps_data_classes.h"
#include "script/host/functions/qz_script_functions.h"
#include "script/host/qz_object_watch.h"
#include "script/host/qz_script_events.h"
#include "ui/grid/qz_columns.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QPointer>
#include <map>
#include <memory>

namespace QzScriptFunctions {

namespace {

using V = TScriptValue;

// A grid column as scripts hold it: the grid and the field name.
class TScriptGridColumn : public TObject {
public:
    // Keeps a weak grid pointer and the field name rather than a column pointer, so the column is
    // looked up again on each access.
    TScriptGridColumn(TQZRXDBGrid* AGrid, QString AFieldName)
        : Grid(AGrid), FieldName(std::move(AFieldName)) {}
    // Throws when the grid has been destroyed or no longer has a column for this field.
    TQzColumn& Column() const {
        TQzColumn* c = Grid ? Grid->GridColumns().FindField(FieldName) : nullptr;
        if (!c)
            throw Exception(QStringLiteral("The grid has no column of field %1").arg(FieldName));
        return *c;
    }
    QPointer<TQZRXDBGrid> Grid;
    QString FieldName;
};

// A grid's column list as scripts hold it (Grid.Columns): a child of the grid, so it goes with it, and
// with it the column objects scripts were handed. Those are the grid's columns, which scripts never
// free: one object per field, kept here for as long as the grid lives.
class TScriptGridColumns : public QObject, public TObject {
public:
    // The grid becomes the QObject parent, so Qt deletes this list, and with it the column
    // objects, when the grid is destroyed.
    explicit TScriptGridColumns(TQZRXDBGrid* AGrid) : QObject(AGrid) {}
    // Each column handed to scripts is reported to QzObjectWatch as freed before the map's
    // unique_ptrs delete it.
    ~TScriptGridColumns() override {
        for (const auto& [name, column] : FColumns)
            QzObjectWatch::Freed(column.get());
    }
    // Holds because the constructor makes the grid the parent, and nothing here changes the
    // parent.
    TQZRXDBGrid& Grid() const { return *static_cast<TQZRXDBGrid*>(parent()); }
    // operator[] inserts an empty slot for a new name, which is filled once. Later calls for the
    // same field return the same object.
    TScriptGridColumn* Column(const QString& AFieldName) {
        std::unique_ptr<TScriptGridColumn>& column = FColumns[AFieldName];
        if (!column)
            column = std::make_unique<TScriptGridColumn>(&Grid(), AFieldName);
        return column.get();
    }

private:
    std::map<QString, std::unique_ptr<TScriptGridColumn>> FColumns;
};

TScriptGridColumns* ColumnsOf(TQZRXDBGrid& AGrid) {
    // no meta-object of its own: findChild would take any child for it
    for (QObject* child : AGrid.children())
        if (auto* columns = dynamic_cast<TScriptGridColumns*>(child))
            return columns;
    // The first request for a grid creates the list, and later ones find it among the children, so
    // this function yields one list per grid.
    return new TScriptGridColumns(&AGrid);
}

// The grid's column of the field as scripts hold it.
V ColumnObject(TScriptEngine& AEngine, TQZRXDBGrid& AGrid, const QString& AFieldName) {
    // Returns the same wrapped column object each time for a given grid and field.
    return AEngine.Wrap(ColumnsOf(AGrid)->Column(AFieldName));
}

TQZRXDBGrid& GridArg(TScriptCall& c, int i) {
    auto* grid = dynamic_cast<TQZRXDBGrid*>(ObjectArg(c, i));
    if (!grid)
        throw Exception(QStringLiteral("The object given is not a data grid"));
    return *grid;
}

// Starts from the grid's default look for the field's current column, or for no field when the
// grid has no column for it, then sets the caption and width.
TQzColumnState NewState(TQZRXDBGrid& AGrid, const QString& AFieldName, const QString& ACaption, int AWidth) {
    TQzColumnState state;
    state.FieldName = AFieldName;
    const TQzColumn* column = AGrid.GridColumns().FindField(AFieldName);
    state.Look = AGrid.GridColumns().DefaultLook(column ? column->Field() : nullptr);
    state.Look.TitleCaption = ACaption;
    state.Width = AWidth;
    return state;
}

// A field without a column gives nil instead of an error, so a script can test the result.
V ColumnValue(TScriptCall& c, TQZRXDBGrid& AGrid, const QString& AFieldName) {
    if (!AGrid.GridColumns().FindField(AFieldName))
        return V::NilObject();
    return ColumnObject(*c.Engine, AGrid, AFieldName);
}

// Shows the field's column after the shown ones.
V GridColumnAdd(TScriptCall& c, TQZRXDBGrid& AGrid, const QString& AFieldName, const QString& ACaption,
                int AWidth) {
    // Drops any existing state of the field, moves the visible states to the front in their order,
    // and inserts the new state at the boundary. With A shown, C hidden and B shown, adding C
    // gives A, B, the new C, then the other hidden ones.
    std::vector<TQzColumnState> states = AGrid.GridColumns().States();
    std::erase_if(states, [&](const TQzColumnState& s) { return s.FieldName == AFieldName; });
    auto hidden = std::stable_partition(states.begin(), states.end(),
                                        [](const TQzColumnState& s) { return s.Visible; });
    states.insert(hidden, NewState(AGrid, AFieldName, ACaption, AWidth));
    AGrid.GridColumns().SetStates(states);
    return ColumnValue(c, AGrid, AFieldName);
}

TQzColumn& ColumnAt(TQZRXDBGrid& AGrid, const std::vector<V>& AIndex) {
    // Only the first index counts. With no index, n is -1, which fails the bounds check and raises
    // the list error.
    const int64_t n = AIndex.empty() ? -1 : AIndex[0].Deref().ToInt();
    TQzColumn* column =
        n >= 0 && n < AGrid.GridColumns().Count() ? AGrid.GridColumns()[static_cast<int>(n)] : nullptr;
    if (!column)
        throw EScriptError(QStringLiteral("List index out of bounds (%1)").arg(n),
                           QStringLiteral("EListError"));
    return *column;
}

TQZRXDBGrid& ColumnsGrid(TObject* o) {
    // Any object that is not a column list raises an invalid-cast error rather than returning
    // null.
    auto* columns = dynamic_cast<TScriptGridColumns*>(o);
    if (!columns)
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    return columns->Grid();
}

// The classes of the registry: the data grid with its Columns, the column list with Count; Items is the
// list's default property.
struct TGridClasses {
    // Columns is built first because the Grid's Columns property takes its address for its type.
    TQzMetaClass Columns, Grid;
    TGridClasses() {
        Columns = TQzMetaClass::Of<TScriptGridColumns>(QStringLiteral("TDBGridColumns"), QzTObjectClass());
        Grid = TQzMetaClass::Of<TQZRXDBGrid>(QStringLiteral("TQzRxDBGrid"), QzTComponentClass());
        TQzPropertyRtti count;
        count.Name = QStringLiteral("Count");
        count.Visibility = mvPublic;
        count.Type = TQzTypeRef::Of(QStringLiteral("Integer"), tkInteger);
        // Count reads the grid's column count on each access, so it follows columns added or
        // removed later.
        count.Get = [](TScriptEngine&, TObject* o) { return V::Int(ColumnsGrid(o).GridColumns().Count()); };
        Columns.Properties.push_back(count);
        TQzPropertyRtti columns;
        columns.Name = QStringLiteral("Columns");
        columns.Visibility = mvPublic;
        columns.Type = TQzTypeRef::Of(Columns.Name, tkClass, &Columns);
        columns.Get = [](TScriptEngine& e, TObject* o) {
            auto* grid = dynamic_cast<TQZRXDBGrid*>(o);
            if (!grid)
                throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
            // Returns the grid's one column list, wrapped with the TDBGridColumns class found in
            // the engine.
            return e.Wrap(ColumnsOf(*grid), false, e.FindClass(QStringLiteral("TDBGridColumns")));
        };
        Grid.Properties.push_back(columns);
    }
};

const TGridClasses& GridClasses() {
    // Built once, on first use, and kept for the program's life, so the address taken for the
    // Columns type stays valid.
    static const TGridClasses classes;
    return classes;
}

V ColumnItem(TScriptEngine& e, TObject* o, const std::vector<V>& AIndex) {
    TQZRXDBGrid& grid = ColumnsGrid(o);
    return ColumnObject(e, grid, ColumnAt(grid, AIndex).FieldName());
}

// Columns[i] := C takes C's width, visibility and look.
void SetColumnItem(TScriptEngine&, TObject* o, const std::vector<V>& AIndex, const V& AValue) {
    // The value must be a column object. Width, visibility and look are copied, while the target
    // keeps its field and position.
    auto* source = dynamic_cast<TScriptGridColumn*>(QzObjectOf(AValue));
    if (!source)
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    const TQzColumn& from = source->Column();
    TQzColumn& to = ColumnAt(ColumnsGrid(o), AIndex);
    // Assigning a column to itself would copy its look onto itself, so it returns at once.
    if (&from == &to)
        return;
    to.Look = from.Look;
    to.SetWidth(from.Width());
    to.SetVisible(from.Visible());
}

void RegisterColumnClass(TScriptEngine& e) {
    // Checks the engine first, so calling AddGrid again on the same engine does not register
    // TColumn twice.
    if (e.FindClass(QStringLiteral("TColumn")))
        return;
    TScriptClass& cls = e.RegisterClassOf<TScriptGridColumn>(QStringLiteral("TColumn"));
    // col finds the live column on each access, so every property but FieldName throws once the
    // grid or its column is gone.
    auto col = [](TObject* o) -> TQzColumn& { return dynamic_cast<TScriptGridColumn&>(*o).Column(); };
    // FieldName reads the stored name, so it still works after the grid is destroyed.
    cls.Property("FieldName", "string", TScriptAccess::Read, [](TObject* o, const std::vector<V>&) {
        return V::Str(dynamic_cast<TScriptGridColumn&>(*o).FieldName);
    });
    cls.Property(
        "Width", "Integer", TScriptAccess::ReadWrite,
        [col](TObject* o, const std::vector<V>&) { return V::Int(col(o).Width()); },
        [col](TObject* o, const std::vector<V>&, const V& v) {
            col(o).SetWidth(static_cast<int>(v.ToInt()));
        });
    cls.Property(
        "Visible", "Boolean", TScriptAccess::ReadWrite,
        [col](TObject* o, const std::vector<V>&) { return V::Bool(col(o).Visible()); },
        [col](TObject* o, const std::vector<V>&, const V& v) { col(o).SetVisible(v.ToBool()); });
    cls.Property("Index", "Integer", TScriptAccess::Read,
                 [col](TObject* o, const std::vector<V>&) { return V::Int(col(o).Index()); });
    cls.Property("TitleCaption", "string", TScriptAccess::Read,
                 [col](TObject* o, const std::vector<V>&) { return V::Str(col(o).Look.TitleCaption); });
}

} // namespace

void RegisterGridClasses() {
    // The lambda runs once per process; later calls only read the static flag. It registers the
    // two classes, then Items with its getter and setter as the default property of
    // TDBGridColumns.
    static const bool done = [] {
        const TGridClasses& c = GridClasses();
        QzPsClasses::RegisterScriptClasses({&c.Columns, &c.Grid}, true);
        QzPsDataClasses::DefaultProperties().push_back(
            {QStringLiteral("TDBGridColumns"), QStringLiteral("Items"), QStringLiteral("TColumn"),
             TScriptAccess::ReadWrite, &ColumnItem, &SetColumnItem});
        return true;
    }();
    (void)done;
}

// Process-wide registration runs first, then the per-engine steps: TColumn, the two grid classes
// and the default properties.
void AddGrid(TEntries& o, TScriptEngine& AEngine) {
    RegisterGridClasses();
    RegisterColumnClass(AEngine);
    QzPsDataClasses::DeclareClass(AEngine, GridClasses().Columns);
    QzPsDataClasses::DeclareClass(AEngine, GridClasses().Grid);
    QzPsDataClasses::DeclareDefaultProperties(AEngine);
    Add(o, "function GriddeAlanBulCol(Grid: TObject; FieldName: String): TColumn;",
        [](TScriptCall& c) { return ColumnValue(c, GridArg(c, 0), c.Str(1)); });
    Add(o,
        "function GridColumnAdd(AGrid: TObject; AFieldName: String;  ACaption: String; AWidth: Integer): "
        "TColumn;",
        [](TScriptCall& c) {
            // The width is narrowed to int, then the field's column is shown and returned as with
            // GriddeAlanBulCol.
            return GridColumnAdd(c, GridArg(c, 0), c.Str(1), c.Str(2), static_cast<int>(c.Int(3)));
        });
    Add(o,
        "procedure GridColumnsCreate(AGrid: TObject; AFieldName: Array of String; ACaption: Array of String; "
        "AWidth: Array of Integer);",
        [](TScriptCall& c) {
            TQZRXDBGrid& grid = GridArg(c, 0);
            const std::vector<V> names = ArrayValues(c.Arg(1)), captions = ArrayValues(c.Arg(2)),
                                 widths = ArrayValues(c.Arg(3));
            // The three arrays must be the same length; otherwise this throws before the grid is
            // changed.
            if (names.size() != captions.size() || names.size() != widths.size())
                throw Exception(
                    QStringLiteral("GridColumnsCreate: the field names, captions and widths differ in "
                                   "number (%1, %2, %3)")
                        .arg(names.size())
                        .arg(captions.size())
                        .arg(widths.size()));
            std::vector<TQzColumnState> states;
            // The named columns come first, in the order the script gave them.
            for (size_t i = 0; i < names.size(); ++i)
                states.push_back(NewState(grid, names[i].ToStr(), captions[i].ToStr(),
                                          static_cast<int>(widths[i].ToInt())));
            // the columns not named are hidden
            for (TQzColumnState s : grid.GridColumns().States()) {
                // s is a copy, so hiding it changes only the new list. With grid columns A, B, C,
                // D and names C, A, the result is C, A, then B and D hidden.
                if (std::any_of(states.begin(), states.end(),
                                [&](const TQzColumnState& n) { return n.FieldName == s.FieldName; }))
                    continue;
                s.Visible = false;
                states.push_back(s);
            }
            // One SetStates call applies order, captions, widths and visibility together.
            grid.GridColumns().SetStates(states);
            return V();
        });
}

} // namespace QzScriptFunctions

#pragma once

#include "data/db/data_source.h"
#include "data/db/db_driver.h"
#include "data/db/db_error.h"
#include "data/db/field.h"
#include "data/db/filter_expression.h"
#include "data/db/record_store.h"
#include "platform/bcd.h"
#include "platform/component.h"
#include "platform/event.h"

#include <QFlags>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TMasterDataLink;
class TFigureJob;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsOpening };
enum class TUpdateKind { ukModify, ukInsert, ukDelete };
enum class TDataAction { daFail, daAbort, daRetry };
enum class TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
enum class TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TIndexOption { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

// A client-side index: the fields that order the rows ("A;B"; "A:D" descends, "A:N" ignores case, or
// ixDescending for all fields), kept by name; the selected one orders the rows.
struct TIndexDef {
    QString Name;
    QString Fields;
    TIndexOptions Options;
    bool Active = true;
};

// A position that survives inserts and deletes of other rows: the row's identity, and where it was.
struct TBookmark {
    uint64_t Id = 0;
    uint32_t Hint = 0;
    bool IsEmpty() const { return Id == 0; }
    bool operator==(const TBookmark& other) const { return Id == other.Id; }
};

// One row handed to the resolver: the column values (in the Raw form of the row store) after and before
// the change. The resolver may put values the server made (an auto-increment key) into Returned.
struct TUpdateRow {
    std::vector<QVariant> NewValues; // empty for a delete
    std::vector<QVariant> OldValues; // empty for an insert
    std::vector<QVariant> Returned;  // per column; invalid where the server made nothing
};

// Figures of one numeric column over every row: the sum of its values and the smallest and largest
// (null when the column holds no value).
struct TColumnFigures {
    TBcd Sum;
    QVariant Min, Max;
};

// Which figures of a column are wanted (or-ed); none gives only the row count.
enum TFigureKind : unsigned { fkNone = 0, fkSum = 1, fkMin = 2, fkMax = 4 };

using TDataSetNotifyEvent = TEvent<void(TDataSet* DataSet)>;
using TFilterRecordEvent = TEvent<void(TDataSet* DataSet, bool& Accept)>;
using TDataSetErrorEvent = TEvent<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TUpdateErrorEvent =
    TEvent<void(TDataSet* DataSet, EDatabaseError& E, TUpdateKind UpdateKind, TUpdateAction& Action)>;
using TReconcileErrorEvent =
    TEvent<void(TDataSet* DataSet, EDatabaseError& E, TUpdateKind UpdateKind, TReconcileAction& Action)>;

// A set of rows with one current row (the cursor), fields that read and write the current row, states,
// editing with Post through a resolver or into a cache of pending changes, bookmarks, client-side indexes
// and observers (data sources) that follow the cursor. Subclasses supply the rows: a query from a server,
// the memory table from code.
class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // State and cursor.
    TDataSetState State() const { return FState; }
    bool Active() const { return FState != TDataSetState::dsInactive; }
    // Every open and close goes through here (Open and Close too), so a subclass can add its steps.
    virtual void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const;
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    int RecNo() const; // 1-based; 0 when there is no row
    void SetRecNo(int value);
    int RecordCount() const;
    bool Modified() const { return FModified; }
    virtual bool CanModify() const { return Active() && !IsUnidirectional(); }

    // Fields.
    const TFields& Fields() const { return FFields; }
    int FieldCount() const { return FFields.Count(); }
    TField* FindField(const QString& name) const { return FFields.FindField(name); }
    TField* FieldByName(const QString& name) const { return FFields.FieldByName(name); }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    // True while the fields were made from the result's description (no field was defined before Open).
    bool DefaultFields() const { return FDefaultFields; }

    // Bookmarks.
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    // The bookmark of the row at that position among ViewCount() rows (empty outside them): a view tells
    // rows that stayed in their places from rows that moved, came or went.
    TBookmark BookmarkAt(int pos) const;
    void FreeBookmark(TBookmark& bookmark) { bookmark = {}; }

    // Search. Key fields are separated by ";"; several values come as a QVariantList.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    void UpdateRecord();
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values);
    void Refresh();

    // Key search along the selected index.
    void SetKey();
    bool GotoKey();
    bool FindKey(const QVariantList& values);

    // Observers hear nothing while controls are disabled; the last EnableControls tells them once. Only
    // the row being edited as they were disabled is first asked for the controls' pending edits, so that
    // a walk's first move writes or refuses what was typed there, as a move with controls on does.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    int DisableCount() const { return FDisableCount; }
    // Raises when a detail cannot follow this dataset away from the row it shows (its changes wait).
    // Every move and close asks first, with controls disabled too.
    void CheckDetailsCanFollow();
    // A walk that brings the cursor back before controls come back (a footer's sums, a search that finds
    // nothing) runs between BeginVisit and EndVisit: while controls are disabled then, the moves are not
    // asked, as the details neither follow them nor find the cursor moved afterwards. A walk that ends
    // elsewhere calls CheckDetailsCanFollow before it ends its visit, and goes back on a refusal.
    void BeginVisit() { ++FVisits; }
    void EndVisit() {
        if (FVisits > 0)
            --FVisits;
    }

    // Cached updates: Post and Delete only record the change; ApplyUpdates writes the pending changes in
    // the order they were made and returns how many failed, CommitUpdates forgets the applied ones,
    // CancelUpdates restores the rows as they were.
    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool value);
    bool UpdatesPending() const;
    virtual int ApplyUpdates(int maxErrors = -1);
    void CommitUpdates();
    void CancelUpdates();
    void RevertRecord();
    TUpdateStatus UpdateStatus() const;
    // Hands each change that failed in the last ApplyUpdates to OnReconcileError; true when none is left.
    bool Reconcile();

    // Client-side indexes.
    const std::vector<TIndexDef>& Indexes() const { return FIndexes; }
    TIndexDef& AddIndex(const QString& name, const QString& fields, TIndexOptions options = {});
    void DeleteIndex(const QString& name);
    const QString& IndexName() const { return FIndexName; }
    void SetIndexName(const QString& name);
    const QString& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString& fields);

    // Filters: while Filtered is on, only the rows that both the Filter text and OnFilterRecord accept are
    // shown (walked, counted, located, handed to views); the others are kept and come back in their place
    // when the filter changes or goes off. A posted row that no longer passes leaves the view. Changing
    // the filter moves the cursor to the first row.
    const QString& Filter() const { return FFilterText; }
    // Raises EDatabaseError, and keeps the filter it had, for a text that is not a filter.
    void SetFilter(const QString& text);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions options);
    TFilterRecordEvent OnFilterRecord;

    // Master–detail: with a MasterSource and MasterFields ("A;B"), only the rows whose DetailFields (by
    // default the same names) equal the master fields of the master's current row are shown, and a new
    // row takes the master's values. The rows follow the master as its row changes; not while the
    // master's controls are disabled or its data source is switched off (they catch up when that ends).
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    const QString& MasterFields() const { return FMasterFields; }
    void SetMasterFields(const QString& fields);
    const QString& DetailFields() const { return FDetailFields; }
    void SetDetailFields(const QString& fields);
    // The dataset this one follows, or nullptr.
    virtual TDataSet* MasterDataSet() const;
    // Brings the rows in line with the master's current row now, also while the master's controls are
    // disabled (a walk over the master that writes each row's details); nothing when they already are.
    virtual void FollowMaster();

    // Works out the row count and the figures of numeric columns where the rows live (a query's server),
    // without reading the rows, each column's figures as its kinds (TFigureKind) ask; figures not asked
    // for stay null. False when this dataset cannot (then the caller walks the rows).
    virtual bool ServerFigures(const std::vector<TField*>& fields, const std::vector<unsigned>& kinds,
                               qint64& count, std::vector<TColumnFigures>& figures) {
        return false;
    }
    // Starts the work of ServerFigures on a session beside the dataset's own, done running on that job's
    // thread when it ends; nullptr where the dataset cannot (then the caller asks ServerFigures).
    virtual std::unique_ptr<TFigureJob> StartServerFigures(const std::vector<TField*>& fields,
                                                           const std::vector<unsigned>& kinds,
                                                           std::function<void()> done);
    // Says which figures StartServerFigures will be asked for, by field name, once the dataset is open
    // (a footer shows them); none: no more. A dataset that works them out on a session of its own may
    // get one ready meanwhile, and start the work as it opens.
    virtual void ExpectServerFigures(const QStringList& /*fieldNames*/,
                                     const std::vector<unsigned>& /*kinds*/) {}
    // Changes whenever the set of rows may have changed (open, refresh, post, delete, a filter, a query
    // run again for its master), not on a scroll, a field edit or a new order of the same rows. No two
    // datasets share a version.
    uint64_t RowsVersion() const { return FRowsVersion; }

    // Rows in the order shown, a row being inserted included: what a view asks for.
    int ViewCount() const { return FStore.Count(); }
    // While it lives, every field reads the row at that position (0-based) instead of the current one;
    // nothing moves and nobody is told.
    class TRowScope {
    public:
        TRowScope(const TDataSet& dataSet, int pos);
        ~TRowScope();
        TRowScope(const TRowScope&) = delete;
        TRowScope& operator=(const TRowScope&) = delete;

    private:
        TDataSet& FDataSet;
        int FSaved;
    };
    // The position of the current row among ViewCount() rows, -1 without one.
    int CurrentIndex() const { return FCurrent; }
    // Whether a cursor read on demand has rows it has not given yet, and reading the next ones without
    // moving the cursor or telling anyone (for views that grow as they scroll); returns how many came.
    virtual bool CanFetchMore() const { return false; }
    int FetchMoreRows();
    // Reads every row not read yet, the same way; returns how many came.
    int FetchRestRows();

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
    TDataSetNotifyEvent BeforeApplyUpdates, AfterApplyUpdates;
    TDataSetErrorEvent OnPostError, OnDeleteError;
    TUpdateErrorEvent OnUpdateError;
    TReconcileErrorEvent OnReconcileError;

protected:
    struct TSortKey {
        int Column;
        bool Descending;
        bool CaseInsensitive;
    };

    // What a subclass supplies. InternalOpen sets the field definitions (SetFieldDefs) and may fill the
    // store; FetchMore adds rows of a cursor that was not read to its end (false when there are no more).
    virtual void InternalOpen() = 0;
    virtual void InternalClose() {}
    virtual bool FetchMore() { return false; }
    // A unidirectional dataset's row that the cursor has left (freed unless kept): a dataset that reads
    // rows one by one may build the next in its memory.
    virtual void RowLeft(TRecordPtr row) { row.reset(); }
    void FetchAll();
    // Whether FetchMore is asked for every remaining row (it may then read them in one go).
    bool FetchingAll() const { return FFetchingAll; }
    virtual void InternalRefresh() {}
    virtual bool IsUnidirectional() const { return false; }
    // Writes one change to the database (nothing for a memory table); raises on failure.
    virtual void InternalApplyUpdate(TUpdateKind kind, TUpdateRow& row) {}
    virtual void StartApplyUpdates() {}
    virtual void FinishApplyUpdates(bool success) {}
    // Raises when the operation is not allowed on this dataset.
    virtual void CheckCanModify(TUpdateKind kind) const;
    // Raises when a change of this field's value while editing would not be written.
    virtual void CheckFieldWritable(const TField& field) const {}

    // Each fires its event; subclasses that override them call the inherited one.
    virtual void DoBeforeOpen() { BeforeOpen(this); }
    virtual void DoAfterOpen() { AfterOpen(this); }
    virtual void DoBeforeClose() { BeforeClose(this); }
    virtual void DoAfterClose() { AfterClose(this); }
    virtual void DoBeforeInsert() { BeforeInsert(this); }
    virtual void DoAfterInsert() { AfterInsert(this); }
    virtual void DoBeforeEdit() { BeforeEdit(this); }
    virtual void DoAfterEdit() { AfterEdit(this); }
    virtual void DoBeforePost() { BeforePost(this); }
    virtual void DoAfterPost() { AfterPost(this); }
    virtual void DoBeforeCancel() { BeforeCancel(this); }
    virtual void DoAfterCancel() { AfterCancel(this); }
    virtual void DoBeforeDelete() { BeforeDelete(this); }
    virtual void DoAfterDelete() { AfterDelete(this); }
    // Details that cannot follow the move refuse it first, also while controls are disabled (they
    // would find the master elsewhere when controls come back), unless a visit brings it back.
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll() { AfterScroll(this); }
    virtual void DoBeforeRefresh() { BeforeRefresh(this); }
    virtual void DoAfterRefresh() { AfterRefresh(this); }
    virtual void DoOnNewRecord();

    // Closes as Close does, but no detail is asked first: the dataset goes away, or its session does.
    // A detail that cannot follow then keeps its rows and pending changes.
    void CloseUnasked();
    // The close of a dataset being freed (a form closing): unasked, and what fails (a commit) is reported
    // to the error log and the user, as no caller is left to hear it.
    void CloseAsFreed() noexcept;
    // The dataset's name in messages, a word for its kind when it has none.
    virtual QString NameForMessages() const { return Name().isEmpty() ? QStringLiteral("Dataset") : Name(); }
    // Refuses what the pending cached changes must be written or dropped for first; when: the Turkish
    // words for the moment, ending in a blank, or empty.
    [[noreturn]] void RefuseWhileUpdatesPending(const QString& when) const;

    TRecordStore& Store() { return FStore; }
    void SetFieldDefs(TFieldDefs defs);
    // Takes a fresh result (after the cursor was re-run): new rows, same fields. sameRows: the rows are
    // those that were there, in another order.
    void ReplaceRows(bool keepPosition, bool sameRows = false);
    // What singles out the current row: its key columns' values (every column's where the result has no
    // key); empty without a current row.
    using TRowMark = std::vector<std::pair<int, QVariant>>;
    TRowMark CurrentRowMark() const;
    // Makes the row read that carries the mark current; false, the cursor staying, when none does.
    bool GoToMarkedRow(const TRowMark& mark);
    TRowMark RowMark(const TRecord* row) const;
    TRowMark MarkOf(const std::function<QVariant(int)>& Value) const;
    TRowMark PostingMark() const;
    bool Marked(const TRecord* row, const TRowMark& mark) const;
    // Has the source give the rows in the order of the keys (a query's server sorts them; the cursor stays
    // on its row when that row is among those read again, else goes to the first); false leaves the
    // sorting to the dataset, over every row read.
    virtual bool OrderAtSource(const std::vector<TSortKey>& keys) { return false; }
    // No filter or master range hides rows: the rows shown are all the source gives.
    bool ShowsEveryRow() const { return !RowFilterActive(); }
    // The result column a data field is bound to, or nullptr.
    const TFieldDef* ColumnDef(const TField& field) const;
    // Marks calculated values stale on a change of row or layout, and tells the data sources (or, while
    // controls are disabled, notes what to tell them later). Inline: each row read fires it twice, mostly
    // with no source to tell.
    void DataEvent(TDataEvent event, TField* field = nullptr, int distance = 0) {
        if (event == TDataEvent::deLayoutChange || event == TDataEvent::deDataSetChange)
            FCalcValid = false;
        if (FDisableCount > 0 || !FDataSources.empty())
            PassDataEvent(event, field, distance);
    }
    void SortRows();
    // Puts the rows in the order given (old positions) and finds the marked row again.
    void PlaceRows(const std::vector<size_t>& order, const TBookmark& mark);
    // The column values of a row in the Raw form.
    std::vector<QVariant> RowValues(const TRecord* record) const;
    // Tells the dataset that the changes ApplyUpdates marked as written were rolled back with their
    // transaction, so that they are pending again.
    void UndoAppliedUpdates();
    // A subclass appended rows from position from on (fetched from its cursor): a filter hides those it
    // rejects.
    void RowsArrived(int from);
    // Reads more rows until one is shown; false when the cursor has none left.
    bool FetchShownRows();
    // Shows the rows the filter and the master link let through, from the first row (observers told).
    void ApplyRowFilter();
    // Raises when following the source's dataset would make this dataset a detail of itself.
    void CheckMasterSource(const TDataSource* source) const;

private:
    friend class TField;
    friend class TFields;
    friend class TDataSource;

    struct TReadSource {
        const TRecord* Record = nullptr;
        bool Buffer = false; // the edit (or key) buffer
        uint64_t Id = 0;
    };
    struct TApplyError {
        uint64_t Id;
        TUpdateKind Kind;
        QString Message;
    };

    // Fields.
    void AttachField(TField* field);
    void DetachField(TField* field);
    void BindField(TField* field);
    void MoveField(TField* field, int index);
    void CreateDefaultFields();
    void DestroyDefaultFields();
    void ResizeCalcBuffer();
    QVariant GetFieldRaw(const TField* field) const;
    QVariant GetOldFieldRaw(const TField* field) const;
    bool GetFieldIsNull(const TField* field) const {
        if (const TRecord* row = BrowsedRow(field))
            return FStore.Layout().IsNull(row, field->FColumn);
        return FieldIsNullOtherwise(field);
    }
    // The stored row a data field reads now; nullptr while it reads the edit buffer or no row.
    const TRecord* StoredRow(const TField* field) const {
        if (const TRecord* row = BrowsedRow(field))
            return row;
        return StoredRowOtherwise(field);
    }
    // Browsing with no row scope and no calculation under way, a data field reads the cursor's row: the
    // reads of every value of every row take this way, inline. nullptr: any other case, or no row.
    const TRecord* BrowsedRow(const TField* field) const {
        // A column (FColumn) is bound to data fields only.
        if (FState != TDataSetState::dsBrowse || FReadScopes != 0 || field->FColumn < 0 || FCurrent < 0 ||
            FCurrent >= FStore.Count())
            return nullptr;
        return FStore.At(FCurrent);
    }
    bool FieldIsNullOtherwise(const TField* field) const;
    const TRecord* StoredRowOtherwise(const TField* field) const;
    void SetFieldRaw(TField* field, const QVariant& raw);
    TReadSource ReadSource() const;
    void CalculateFields(const TReadSource& source) const;
    QVariant ToColumnRaw(const TField* field, const QVariant& value) const;

    // Cursor.
    void PassDataEvent(TDataEvent event, TField* field, int distance);
    void TellSources(TDataEvent event, TField* field, int distance);
    void RowsChanged();
    void CheckActive() const;
    void CheckBidirectional() const;
    bool StepForward();
    void SetState(TDataSetState state);
    void OpenCursor();
    void CloseCursor();
    void ScrollTo(int pos);

    // Editing.
    void LoadEditBuffer(const TRecord* record);
    TRecord* BuildFromBuffer(uint64_t id) const;
    void InternalPost();
    void InternalDelete();
    void CheckRequiredFields() const;
    void PlaceCurrent();
    void StartInsert(bool append);
    template <typename Body> void WithDataAction(const TDataSetErrorEvent& event, Body body);

    // Cached updates.
    // While it lives, every field reads that row (a pending change, deleted ones too) and its old values.
    class TRecordScope {
    public:
        TRecordScope(TDataSet& dataSet, const TRecord* record);
        ~TRecordScope();
        TRecordScope(const TRecordScope&) = delete;
        TRecordScope& operator=(const TRecordScope&) = delete;

    private:
        TDataSet& FDataSet;
        const TRecord* FSaved;
    };
    TRecord* FindChange(uint64_t id) const;
    std::vector<TRecord*> PendingChanges() const;
    void MarkApplied(TRecord* record, const TUpdateRow& row);
    void RevertChange(TRecord* record);

    // Filters and master links (they decide which rows are shown).
    class TAllRowsShown;
    bool RowFilterActive() const;
    void PrepareRowFilter(bool takeMaster = false);
    bool RowPasses(int pos) const;
    void HideRejected(int from);
    void HideCurrentIfRejected();
    void ShowAllRows();
    void HiddenRowsFollow(uint64_t goneId, uint64_t beforeId);
    void MasterRowChanged();
    void MasterFieldsChanged();
    void SetMasterDefaults();

    // Indexes.
    std::vector<TSortKey> SortKeys() const;
    QString CurrentIndexFields(TIndexOptions* options = nullptr) const;
    int CompareRecords(const TRecord* a, const TRecord* b, const std::vector<TSortKey>& keys) const;
    std::vector<TField*> FieldList(const QString& names) const;
    int FindRow(const std::vector<TField*>& fields, const QVariantList& values, TLocateOptions options,
                int from) const;

    // What every read of a value asks (BrowsedRow), side by side.
    TDataSetState FState = TDataSetState::dsInactive;
    int FCurrent = -1;
    const TRecord* FReadRecord = nullptr; // set by TRecordScope
    int FReadPos = -1;
    mutable bool FCalculating = false;
    // Row and record scopes and calculations under way (each sets one of the three above): while any is,
    // fields read through ReadSource.
    mutable int FReadScopes = 0;
    TRecordStore FStore;

    TFieldDefs FFieldDefs;
    TFields FFields;
    bool FDefaultFields = false;
    bool FFieldsBound = false; // the fields read the columns of the open result
    bool FBof = true;
    bool FEof = true;
    int FUniRecNo = 0; // unidirectional: the number of the row the cursor stands on

    std::vector<QVariant> FEditBuffer; // column values in the Raw form while editing or setting a key
    bool FModified = false;
    bool FInserting = false;
    bool FFetchingAll = false;

    mutable std::vector<QVariant> FCalcBuffer; // values of calculated and lookup fields
    mutable TReadSource FCalcSource;
    mutable bool FCalcValid = false;
    mutable uint64_t FCalcId = 0;
    mutable uint64_t FCalcGen = 0;
    uint64_t FDataGen = 1;
    uint64_t FRowsVersion = 0;

    int FDisableCount = 0;
    int FVisits = 0;
    bool FClosingUnasked = false;
    TDataSetState FDisabledState = TDataSetState::dsInactive;
    bool FPendingChange = false;
    bool FPendingLayout = false;
    // Rows this dataset inserted and posted while its cursor had rows still to read: the cursor may bring
    // them again (SQLite reads rows written after it started), and they are not shown twice.
    std::vector<TRowMark> FPostedAhead;
    const TUpdateRow* FPostingRow = nullptr; // the insert being written
    bool FPostingDropped = false;            // and read back while it was
    // Drops the rows read from position from on that were posted here already.
    void DropPostedAgain(int from);
    // Controls were disabled while a row was being edited: until that row is posted, cancelled or left,
    // what they hold for it is still theirs to write (or refuse) before it is written.
    bool FEditsInControls = false;
    std::vector<TDataSource*> FDataSources;

    bool FCachedUpdates = false;
    std::vector<TApplyError> FApplyErrors;
    std::vector<TIndexDef> FIndexes;
    QString FIndexName;
    QString FIndexFieldNames;

    QString FFilterText;
    TFilterExpression FFilterExpression;
    bool FFiltered = false;
    bool FRowFilterSuspended = false; // a filter that failed shows every row until it is set again
    TFilterOptions FFilterOptions;
    std::unique_ptr<TMasterDataLink> FMasterLink;
    QString FMasterFields;
    QString FDetailFields;
    std::vector<TField*> FRangeFields; // the detail fields and the master values, bound for one pass
    QVariantList FRangeValues;
};

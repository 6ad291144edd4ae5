#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <QString>
#include <vector>

class TDataSet;
class TDataSource;
class TField;
enum class TDataSetState;

// What a dataset tells its observers.
enum class TDataEvent {
    deFieldChange,     // a field of the current row got a new value (info: the field)
    deRecordChange,    // the current row changed as a whole (editing started, values reloaded)
    deDataSetChange,   // rows came, went or were reordered
    deDataSetScroll,   // the cursor moved
    deLayoutChange,    // fields were added, removed, replaced or moved
    deUpdateRecord,    // controls are to write their pending edits into the fields
    deUpdateState,     // the state changed (opened, closed, editing)
    deCheckBrowseMode, // the row is about to be left
    deFieldOverride,   // controls disabled: a field got a value, edits of it are stale (info: the field)
};

// An observer of one data source: a data-aware control, the grid, the table model. It hears nothing while
// the dataset's controls are disabled; EnableControls brings it up to date once.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly = false;

    // Puts the dataset into edit state when the data source allows it; true when it is editing.
    bool Edit();
    // Asks every control of the dataset to write its pending edits.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) {}
    virtual void EditingChanged() {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    // The dataset is about to leave its row for another; raising refuses the move.
    virtual void RowLeaving() {}
    // A field of the current row got a value not from this link (the host's code, say): an edit of it
    // still pending in the control is dropped, or a post would write it over that value. Heard also while
    // controls are disabled; showing the value waits for EnableControls then.
    virtual void FieldOverridden(TField* field) {}

private:
    friend class TDataSource;
    void Notify(TDataEvent event, TField* field, int distance);
    void UpdateState();
    void FieldSet(TField* field);

    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
    bool FUpdating = false;
};

// A data-aware control's link to one field of the data source's dataset.
class TFieldDataLink : public TDataLink {
public:
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const { return FField; }
    bool Modified() const { return FModified; }
    void Modified(bool value) { FModified = value; }
    void Reset(); // shows the field's value again and forgets the pending edit

    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;
    TObject* Control = nullptr; // the Sender of the events

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;
    void FieldOverridden(TField* field) override;

private:
    void UpdateField();

    QString FFieldName;
    TField* FField = nullptr;
    bool FModified = false;
};

using TDataChangeEvent = TEvent<void(TObject* Sender, TField* Field)>;

// Connects data links to a dataset; its own events tell a form what the dataset did.
class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool AutoEdit = true;
    TDataSetState State() const;
    void Edit(); // puts the dataset into edit state when AutoEdit allows it

    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

    int DataLinkCount() const { return static_cast<int>(FDataLinks.size()); }

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, TField* field, int distance);
    void NotifyLinks(TDataEvent event, TField* field, int distance);
    // Asks the active links whether the dataset may leave its row; not while the source is switched off.
    void RowLeaving();

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    int FLastState = 0;
    std::vector<TDataLink*> FDataLinks;
};

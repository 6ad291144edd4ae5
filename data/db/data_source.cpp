/*
 * Connects a dataset to its observers through data sources. The dataset calls each source's
 * DataEvent, which fires the source's own events and passes the event through NotifyLinks to each
 * link's Notify. Notify turns the event into the link's virtual hooks. A link's membership lives
 * in its source's FDataLinks, and a source's lives in the dataset's FDataSources; SetDataSource
 * and SetDataSet keep both sides in step, and the destructors undo them. TFieldDataLink narrows a
 * link to one field, found by name while the link is active, and uses FModified to track whether
 * its control holds an edit not yet written.
 */
#include "data/db/data_source.h"

#include "data/db/dataset.h"

#include <algorithm>

// ---- TDataLink ----

TDataLink::~TDataLink() {
    // Leaves the source's list so it is never told anything after destruction; UpdateState runs
    // here too, but from a base destructor the overrides of ActiveChanged and EditingChanged are
    // not reached.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source) {
    // Returning early on the same source keeps the link from being pushed into FDataLinks twice.
    if (source == FDataSource)
        return;
    if (FDataSource) {
        auto& links = FDataSource->FDataLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FDataSource = source;
    if (FDataSource)
        FDataSource->FDataLinks.push_back(this);
    // Recomputes active and editing against the new source; the hooks fire only for a flag that
    // actually changed.
    UpdateState();
}

TDataSet* TDataLink::DataSet() const {
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

bool TDataLink::Edit() {
    if (!ReadOnly && FDataSource)
        FDataSource->Edit();
    // Returns the editing flag as the deUpdateState events delivered so far have left it; with
    // ReadOnly set or no source it is just the current flag.
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // While FUpdating is set, writes made by this link's UpdateData neither reach FieldOverridden
    // nor echo back through RecordChanged, so the control's own value does not wipe its pending
    // edit. The catch clears the flag before rethrowing.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

// Works out whether the link is active and editing, and tells it when that changed.
void TDataLink::UpdateState() {
    TDataSet* ds = DataSet();
    // A source that is switched off makes the link inactive even when its dataset is open.
    const bool active = FDataSource && FDataSource->Enabled() && ds && ds->Active();
    // Setting a key counts as editing, alongside edit and insert.
    const bool editing =
        active && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert ||
                   ds->State() == TDataSetState::dsSetKey);
    if (active != FActive) {
        FActive = active;
        ActiveChanged();
    }
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

// A field the link writes itself (its UpdateData) is no other's value.
void TDataLink::FieldSet(TField* field) {
    if (FActive && !FUpdating && field)
        FieldOverridden(field);
}

void TDataLink::Notify(TDataEvent event, TField* field, int distance) {
    switch (event) {
    // These four events are handled whatever FActive is; deCheckBrowseMode still checks it. Every
    // event under default is dropped while the link is inactive.
    case TDataEvent::deUpdateState:
        UpdateState();
        break;
    case TDataEvent::deUpdateRecord:
        UpdateRecord();
        break;
    case TDataEvent::deCheckBrowseMode:
        if (FActive)
            CheckBrowseMode();
        break;
    case TDataEvent::deFieldOverride:
        FieldSet(field);
        break;
    default:
        if (!FActive)
            break;
        switch (event) {
        case TDataEvent::deFieldChange:
            // The override check comes first, so a pending edit of that field is dropped before
            // the control is shown the new value.
            FieldSet(field);
            if (!FUpdating)
                RecordChanged(field);
            break;
        case TDataEvent::deRecordChange:
            if (!FUpdating)
                RecordChanged(field);
            break;
        case TDataEvent::deDataSetChange:
            DataSetChanged();
            break;
        case TDataEvent::deDataSetScroll:
            DataSetScrolled(distance);
            break;
        case TDataEvent::deLayoutChange:
            LayoutChanged();
            break;
        default:
            break;
        }
    }
}

// ---- TFieldDataLink ----

void TFieldDataLink::SetFieldName(const QString& name) {
    if (name == FFieldName)
        return;
    FFieldName = name;
    UpdateField();
}

void TFieldDataLink::Reset() {
    FModified = false;
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
    // An inactive link, or one with an empty name, gets no field; a name the dataset lacks also
    // yields nullptr.
    TField* field = Active() && !FFieldName.isEmpty() ? DataSet()->FindField(FFieldName) : nullptr;
    if (field != FField) {
        FField = field;
        // Fires only when the field really changed, clearing the pending edit and redisplaying.
        RecordChanged(nullptr);
    }
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    OnActiveChange(Control);
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
    // nullptr means the whole row changed. A change to another field leaves this control's pending
    // edit and display alone.
    if (field && field != FField)
        return;
    FModified = false;
    OnDataChange(Control);
}

void TFieldDataLink::EditingChanged() {
    OnEditingChange(Control);
}

void TFieldDataLink::FieldOverridden(TField* field) {
    if (field == FField)
        FModified = false;
}

void TFieldDataLink::UpdateData() {
    if (!FModified)
        return;
    OnUpdateData(Control);
    FModified = false;
}

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    // Detaching the dataset first sends the links a deUpdateState that makes them inactive. Each
    // SetDataSource(nullptr) then removes the last link from FDataLinks, so the loop ends.
    SetDataSet(nullptr);
    while (!FDataLinks.empty())
        FDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet)
        return;
    if (FDataSet) {
        auto& sources = FDataSet->FDataSources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
        // Links hear the old dataset leave first: swapping one open dataset for another must still
        // make them rebuild, though they are active before and after.
        FDataSet = nullptr;
        // FLastState is synced before each notification, so the next DataEvent compares against
        // the new dataset's state and does not raise OnStateChange for the swap itself.
        FLastState = static_cast<int>(State());
        NotifyLinks(TDataEvent::deUpdateState, nullptr, 0);
    }
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->FDataSources.push_back(this);
    FLastState = static_cast<int>(State());
    NotifyLinks(TDataEvent::deUpdateState, nullptr, 0);
}

void TDataSource::SetEnabled(bool value) {
    if (value == FEnabled)
        return;
    FEnabled = value;
    NotifyLinks(TDataEvent::deUpdateState, nullptr, 0);
}

TDataSetState TDataSource::State() const {
    // A disabled source reports dsInactive, whatever its dataset's state.
    return FDataSet && FEnabled ? FDataSet->State() : TDataSetState::dsInactive;
}

void TDataSource::Edit() {
    if (AutoEdit && FDataSet && FDataSet->State() == TDataSetState::dsBrowse)
        FDataSet->Edit();
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field, int distance) {
    const std::vector<TDataLink*> links = FDataLinks; // a link may leave while it is told
    for (TDataLink* link : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end())
            link->Notify(event, field, distance);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int distance) {
    // State changes pass even while the source is disabled, so links can go inactive.
    // OnStateChange fires before the links hear of it; every other event is dropped while
    // disabled.
    if (event == TDataEvent::deUpdateState) {
        const int state = static_cast<int>(State());
        if (state != FLastState) {
            FLastState = state;
            OnStateChange(this);
        }
    } else if (!FEnabled) {
        return;
    }
    NotifyLinks(event, field, distance);
    switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
        OnDataChange(this, field);
        break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
        OnDataChange(this, nullptr);
        break;
    case TDataEvent::deUpdateRecord:
        OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::RowLeaving() {
    if (!FEnabled)
        return;
    const std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* link : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end() && link->Active())
            link->RowLeaving();
}

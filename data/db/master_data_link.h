#pragma once

#include "data/db/data_source.h"

#include <QStringList>
#include <QVariantList>
#include <functional>

// A detail's link to its master's data source. It hears the master's row change (nothing while the
// master's controls are disabled or the data source is switched off: it catches up when they come back)
// and calls OnChange when the values of the named master fields differ from those the detail last took.
class TMasterDataLink : public TDataLink {
public:
    explicit TMasterDataLink(std::function<void()> onChange) : FOnChange(std::move(onChange)) {}

    // The master fields the detail follows.
    QStringList FieldNames;
    // Runs before the master leaves its row; raising refuses the move.
    std::function<void()> OnLeaving;

    // The master's values of FieldNames now: Null for a field it lacks and when it has no row.
    QVariantList Values() const;
    // The values the detail follows: those last taken, Null each before any.
    QVariantList Taken() const;
    // Takes the master's values now, unless its data source is switched off (then the detail keeps
    // following the values it had).
    void Take();
    // Calls OnChange when the master's values differ from the taken ones (or always with force); the
    // values count as taken once OnChange has run without an error.
    void Check(bool force = false);

protected:
    void ActiveChanged() override;
    void DataSetChanged() override { Check(); }
    void LayoutChanged() override { Check(); }
    void RecordChanged(TField* field) override;
    void RowLeaving() override;

private:
    bool Frozen() const;

    std::function<void()> FOnChange;
    QVariantList FTaken;
    bool FHasTaken = false;
    bool FBusy = false; // OnChange is running: what it sets off on the master is not heard again
};

/*
 * Puts a field's record into edit for a change a control already shows; when that cannot happen,
 * it runs Refused and answers false.
 */
#include "ui/grid/editors/qz_change_edit.h"

#include "data/db/data_source.h"
#include "ui/shell/flag_guard.h"

bool EditForChange(TFieldDataLink& Link, bool& Starting, bool Allowed, const std::function<void()>& Refused) {
    // A record already in edit needs nothing started, and Refused does not run.
    if (Link.Editing())
        return true;
    bool editing = false;
    try {
        // Starting is set only while Link.Edit() runs, and the guard restores it even if Edit
        // throws. When Allowed is false, Edit is not called. If Edit throws, Refused still runs
        // and the exception goes on.
        const TFlagGuard starting(Starting);
        editing = Allowed && Link.Edit();
    } catch (...) {
        Refused();
        throw;
    }
    if (!editing)
        Refused();
    return editing;
}

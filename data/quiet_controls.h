#pragma once

#include "data/db/dataset.h"

// A data set's observers hear nothing while it lives (none for a null data set); they are brought up to
// date once at the end.
class TQuietControls {
public:
    explicit TQuietControls(TDataSet* Ds) : FDs(Ds) {
        if (FDs)
            FDs->DisableControls();
    }
    ~TQuietControls() {
        if (FDs)
            FDs->EnableControls();
    }
    TQuietControls(const TQuietControls&) = delete;
    TQuietControls& operator=(const TQuietControls&) = delete;

private:
    TDataSet* FDs;
};

#pragma once

#include "data/db/dataset.h"

// Shared by the units that make up TDataSet.

inline bool IsEditing(TDataSetState state) {
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

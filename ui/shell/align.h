#pragma once

// The side of a control, as the original's alignment names it.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

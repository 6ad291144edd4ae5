#pragma once

// The lent widget lives in the foundation, whose panel helpers lend panels too; the UI shell's code
// includes it here as before.
#include "foundation/widgets/lent_widget.h"

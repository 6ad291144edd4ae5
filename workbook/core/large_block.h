#pragma once

// The workbook's large blocks are the platform's (see TPageStore for what is kept and for how long).
#include "platform/large_block.h"

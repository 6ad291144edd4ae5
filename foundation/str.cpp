#include "foundation/str.h"

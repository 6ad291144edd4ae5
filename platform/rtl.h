#pragma once

// The original run-time library's number and date rules in one include.
#include "platform/date_time.h"
#include "platform/format.h"
#include "platform/format_float.h"
#include "platform/format_settings.h"
#include "platform/rounding.h"

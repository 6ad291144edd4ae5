#include "workbook/xls_types.h"

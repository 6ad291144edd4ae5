#include "installer/sabitler.h"

// Compiled into every program that links the host function table, so that its script hosts declare
// the table from the first one on; the host library sits below the table and cannot install it itself.
#include "script/host/functions/qz_script_functions.h"

namespace {

[[maybe_unused]] const bool Installed = [] {
    QzScriptFunctions::Install();
    return true;
}();

} // namespace

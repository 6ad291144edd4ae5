/*
 * Sorts a failed extraction's libzip code into archive fault or cancel.
 */
#include "foundation/archive/zip_extract_error.h"

#include <zip.h>

bool EZipExtract::ArchiveFault() const {
    return FCode != ZIP_ER_WRITE && FCode != ZIP_ER_CANCELLED;
}

bool EZipExtract::Cancelled() const {
    return FCode == ZIP_ER_CANCELLED;
}

/*
 * Asks FilterEvent for the group's fragment; with no handler, the result is empty.
 */
#include "data/widgets/filter/qz_filtre_custom.h"

QString TQzFiltreCustom::GetFilterCode(const QString& AFiltreGrubu) const {
    QString result;
    if (FilterEvent)
        FilterEvent(AFiltreGrubu, result);
    return result;
}

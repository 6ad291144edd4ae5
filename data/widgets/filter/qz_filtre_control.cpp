/*
 * Runs a fragment builder and turns a value-literal error into a message on the control.
 */
#include "data/widgets/filter/qz_filtre_control.h"

#include "data/widgets/filter/filter_code.h"
#include "foundation/widgets/qz_genel_cmp.h"

QString TQzFiltreControl::Reporting(QWidget* AControl, const std::function<QString()>& ABuild) {
    try {
        return ABuild();
    } catch (const EFilterValueError& e) {
        // Without the general component there is nowhere to show the message, so the error goes on
        // to the caller.
        if (!GlobalQzGenel)
            throw;
        const QString text =
            e.IntegerOnly() ? GlobalQzGenel->_(QStringLiteral("Bu alana yalnızca tam sayı girilebilir: "))
                            : GlobalQzGenel->_(QStringLiteral("Bu alana yalnızca sayı girilebilir: "));
        GlobalQzGenel->MesajBilgiExit(true, text + e.Value(), 0, AControl);
        Abort(); // a host that took the message over still gets no fragment
    }
}

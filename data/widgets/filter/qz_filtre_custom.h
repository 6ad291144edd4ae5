#pragma once

#include "data/widgets/filter/filter_types.h"
#include "platform/component.h"

// A filter whose fragment the form's own code builds: FilterEvent gets the asked group and puts the
// fragment into AResult. It belongs to every group; the handler decides.
class TQzFiltreCustom : public TComponent {
public:
    explicit TQzFiltreCustom(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    TGetSqlEvent FilterEvent;

    QString GetFilterCode(const QString& AFiltreGrubu) const;
    QString GetTanim() const { return QStringLiteral("Özel filtre"); }
};

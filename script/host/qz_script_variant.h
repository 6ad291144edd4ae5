#pragma once

#include "script/engine/script_value.h"

#include <QVariant>

// Values between the host's Qt side (fields, parameters, Qt properties) and scripts, the way the
// original's variants travel: a null becomes the script's Null (what a null field's Value gives),
// dates become TDateTime numbers marked as dates. A decimal is a Currency when it fits one, else an
// Extended that keeps its digits (19 at most; more raise EConvertError), and such an Extended goes back
// as that decimal.
namespace QzScriptVariant {
TScriptValue FromVariant(const QVariant& AValue);
QVariant ToVariant(const TScriptValue& AValue);
} // namespace QzScriptVariant

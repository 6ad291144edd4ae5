/*
 * Small shared helpers: translating a user-visible text, turning a stored colour number into a
 * QColor, and getting the name a component is found by.
 */
#include "ui/shell/ui_text.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/component.h"

#include <QObject>

QString UiText(const QString& Text, const TQzGenelCmp* Genel) {
    const TQzGenelCmp* genel = Genel ? Genel : GlobalQzGenel;
    return genel ? genel->_(Text) : Text;
}

QColor ColorOf(TColor Value, int Alpha) {
    // 0x0080FF gives QColor(255, 128, 0): red comes from the lowest byte and blue from the third.
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF, Alpha);
}

QString ComponentName(const QObject* Object) {
    if (!Object)
        return {};
    // A component with an empty name falls back to the object name.
    if (auto* component = dynamic_cast<const TComponent*>(Object); component && !component->Name().isEmpty())
        return component->Name();
    return Object->objectName();
}

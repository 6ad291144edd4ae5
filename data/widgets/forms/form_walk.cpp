#include "data/widgets/forms/form_walk.h"

#include "data/widgets/forms/frame.h"

#include <QWidget>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <vector>

void ForEachFormComponent(const TComponent* AOwner, const std::function<void(TComponent*)>& AVisit) {
    if (!AOwner)
        return;
    const std::vector<TComponent*> owned = AOwner->ComponentList();
    for (TComponent* component : owned) {
        if (auto* frame = dynamic_cast<TFrame*>(component))
            ForEachFormComponent(frame, AVisit);
        else
            AVisit(component);
    }
}

TComponent* FindFormComponent(const TComponent* AControl, const QString& AName) {
    if (!AControl)
        return nullptr;
    for (TComponent* component : AControl->ComponentList()) {
        if (auto* frame = dynamic_cast<TFrame*>(component)) {
            if (TComponent* found = FindFormComponent(frame, AName))
                return found;
        } else if (component->Name() == AName) {
            return component;
        }
    }
    return nullptr;
}

TComponent* SortContainer(TComponent* AForm) {
    if (!AForm)
        return nullptr;
    TComponent* frame = AForm->FindComponent(QStringLiteral("FR_FilterSort1"));
    return frame ? frame : AForm;
}

QString ComponentClassName(const TObject* AObject) {
    if (!AObject)
        return {};
    const char* mangled = typeid(*AObject).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype template_ = name.indexOf(QLatin1Char('<'));
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"), template_ < 0 ? -1 : template_);
    return scope < 0 ? name : name.mid(scope + 2);
}

TComponent* ParentForm(TComponent* AComponent) {
    auto* widget = dynamic_cast<QWidget*>(AComponent);
    if (!widget)
        return AComponent;
    auto* window = dynamic_cast<TComponent*>(widget->window());
    return window ? window : AComponent;
}

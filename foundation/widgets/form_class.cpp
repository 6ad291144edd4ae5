/*
 * Two helpers for form handling: one gives the unqualified class name of a type, the other finds
 * the form widget that contains a control.
 */
#include "foundation/widgets/form_class.h"

#include <QMdiSubWindow>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

// If demangling fails, the mangled name is kept. Example: "ns::TF_A<ns::B>" gives "TF_A<ns::B>",
// because "::" is only searched for before the '<'.
QString TypeClassName(const std::type_info& AType) {
    const char* mangled = AType.name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype template_ = name.indexOf(QLatin1Char('<'));
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"), template_ < 0 ? -1 : template_);
    return scope < 0 ? name : name.mid(scope + 2);
}

// The walk goes up through the parents and stops at the first widget framed by an MDI sub-window
// or at the first window.
QWidget* FormOf(const QWidget* AControl) {
    for (const QWidget* w = AControl; w; w = w->parentWidget()) {
        if (qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
            return const_cast<QWidget*>(w);
        if (w->isWindow())
            return const_cast<QWidget*>(w);
    }
    return nullptr;
}

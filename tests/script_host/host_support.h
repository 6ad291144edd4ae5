#pragma once

#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_controls.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>

// A host whose run errors are collected instead of shown, with a Print routine for its scripts.
struct THostFixture {
    THostFixture();
    ~THostFixture();
    std::unique_ptr<TQzPascalScript> Host;
    QStringList Errors;
    QStringList Output;
    // Compiles and expects success.
    bool Compile(const QString& AScript);
    TCompileResult Result;
};

// Adds the Print procedure to a host's compiles.
void AddPrint(TQzPascalScript& AHost, QStringList& AOutput);

// A named control on a form, as a form designer leaves it: the form owns and parents it.
template <typename T> T* PlaceControl(TPsForm& AForm, const QString& AName, const QRect& AGeometry = {}) {
    auto* control = new T(&AForm, &AForm);
    control->SetName(AName);
    if constexpr (std::is_base_of_v<QWidget, T>) {
        if (!AGeometry.isNull())
            control->setGeometry(AGeometry);
    }
    return control;
}

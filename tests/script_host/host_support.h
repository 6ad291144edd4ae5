#pragma once

#include "script/host/qz_pascal_script.h"

#include <QString>
#include <QStringList>
#include <memory>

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

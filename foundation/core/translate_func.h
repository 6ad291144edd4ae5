#pragma once

#include <QString>
#include <functional>

// The translator the pure helpers put their user-visible words through; TQzGenelCmp passes its `_`.
// An empty function leaves the words as they are.
using TTranslateFunc = std::function<QString(const QString&)>;

inline QString TranslateWith(const TTranslateFunc& ATranslate, const QString& AText) {
    return ATranslate ? ATranslate(AText) : AText;
}

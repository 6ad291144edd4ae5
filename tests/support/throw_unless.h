#pragma once

#include <QString>
#include <stdexcept>

// Setting up a peer throws with what failed, so that a suite's SetUp names it.
inline void ThrowUnless(bool ok, const QString& what) {
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

#pragma once

#include <QString>

// The full path of the running executable, resolved through /proc/self/exe.
QString ApplicationExeName();
// Its folder, with a trailing "/".
QString ApplicationExeFolder();

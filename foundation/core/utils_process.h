/*
 * Declares ShellExecEx, which starts a detached program with environment references expanded.
 */
#pragma once

// TUtils' processes.

#include <QString>

namespace TUtils {

bool ShellExecEx(const QString& FileName, const QString& Parameters = {}, int CmdShow = 1,
                 const QString& Verb = {});

} // namespace TUtils

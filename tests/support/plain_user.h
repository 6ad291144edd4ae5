#pragma once

#include <QString>
#include <functional>
#include <sys/types.h>

// Work done as another user than root, who may write anywhere (CI runs as root).
constexpr uid_t NobodyId = 65534;

// Whether RunAsNobody can switch users (only root can).
bool CanRunAsNobody();
// Lets every user through the folders above APath (a temporary folder may be closed to others).
void OpenFoldersAbove(const QString& APath);
// Runs the work in a child process as the user nobody; true when it returned true (an exception counts
// as false).
bool RunAsNobody(const std::function<bool()>& AWork);

#pragma once

#include <QString>
#include <functional>

// Formula texts that follow the sheets they name as those are renamed or deleted. The texts are read as
// the formula compiler reads them, with the list separator in effect; a text it could not read is
// given back as it is.

// Every reference into sheet From names sheet To instead.
QString RenameSheetInFormula(const QString& Formula, const QString& From, const QString& To);
// Every reference into the deleted sheet Sheet, and every name that Gone says went with it, becomes
// #REF!.
QString DropSheetFromFormula(const QString& Formula, const QString& Sheet,
                             const std::function<bool(const QString&)>& Gone);

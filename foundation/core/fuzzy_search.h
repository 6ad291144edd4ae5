#pragma once

// Fuzzy text search: how well a search text matches a line, in order of its characters, favouring close
// and word-initial matches.

#include <QString>
#include <functional>

class TStringList;

namespace TQzGenel {

// 100 for an empty search text; letter case counts. A search text that is the start of the source scores
// above 100 ("ABC" in "ABC" 133.33, "AC" in "ABC" 125).
double StringSearchScoreBase(const QString& aSourceStr, const QString& aSearchStr);

// Fills aDestList with the lines of aSourceList (and their objects) best first, equal scores in source
// order, both sides compared in AUpperCase's casing. With aMinScore above 0 lines below aMinScore percent
// of the best score (of 100 at least) are left out; with aFirstLine above 0 at most that many lines stay.
void StringSearchScoreList(const TStringList& aSourceList, TStringList& aDestList, const QString& aSearchSt,
                           double aMinScore, int aFirstLine,
                           const std::function<QString(const QString&)>& AUpperCase);

} // namespace TQzGenel

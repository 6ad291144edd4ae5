/*
 * Scores how well a search text matches a string, its characters taken in order, and ranks a
 * list's lines by that score. StringSearchScoreList cases both sides alike and scores each line
 * with StringSearchScoreBase. It then drops lines under a share of the best score, sorts best
 * first and cuts to a line count before copying the lines and their objects out.
 */
#include "foundation/core/fuzzy_search.h"

#include "platform/string_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct TScoredLine {
    int Index;
    double Score;
    qint64 Rank; // the score to nine decimals, so that equal scores keep their source order
};

} // namespace

namespace TQzGenel {

double StringSearchScoreBase(const QString& aSourceStr, const QString& aSearchStr) {
    if (aSearchStr.isEmpty())
        return 100;
    double total = 0;
    qsizetype from = 0, previous = -1;
    bool matched = false;
    // Each search character is looked for after the previous match; a missing one adds nothing but
    // still counts in the divisor. E.g. "BC" in "A BC": B at 2 gives 1, plus 1 for following a
    // space, and C at 3 gives 1, so 3*100/2 = 150.
    for (qsizetype i = 0; i < aSearchStr.size(); ++i) {
        const QChar c = aSearchStr[i];
        const qsizetype j = aSourceStr.indexOf(c, from, Qt::CaseSensitive);
        if (j < 0)
            continue;
        if (!matched)
            previous = j - 1; // the first match counts as adjacent
        matched = true;
        // A gap of g positions adds 1/g, while a space in the search text always adds 1.
        total += c == u' ' ? 1 : 1.0 / double(j - previous);
        if ((i > 0 && aSearchStr[i - 1] == u' ') || (j > 0 && aSourceStr[j - 1] == u' ') ||
            (i == 0 && j == 0))
            total += 1; // word starts and the very first characters
        from = j + 1;
        previous = j;
    }
    return total * 100 / double(aSearchStr.size());
}

void StringSearchScoreList(const TStringList& aSourceList, TStringList& aDestList, const QString& aSearchSt,
                           double aMinScore, int aFirstLine,
                           const std::function<QString(const QString&)>& AUpperCase) {
    const auto upper = [&AUpperCase](const QString& s) { return AUpperCase ? AUpperCase(s) : s.toUpper(); };
    aDestList.Clear();
    const QString search = upper(aSearchSt);
    std::vector<TScoredLine> lines;
    lines.reserve(size_t(aSourceList.Count()));
    double best = 0;
    for (int i = 0; i < aSourceList.Count(); ++i) {
        const double score = StringSearchScoreBase(upper(aSourceList[i]), search);
        lines.push_back({i, score, std::llround(score * 1e9)});
        best = std::max(best, score);
    }
    if (aMinScore > 0) {
        // The threshold is a percentage of the best score, taken as at least 100: with aMinScore
        // 50 and a best of 133.33, lines under 66.67 go.
        const double threshold = aMinScore * std::max(best, 100.0) / 100;
        std::erase_if(lines, [threshold](const TScoredLine& l) { return l.Score < threshold; });
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TScoredLine& a, const TScoredLine& b) { return a.Rank > b.Rank; });
    if (aFirstLine > 0 && lines.size() > size_t(aFirstLine))
        lines.resize(size_t(aFirstLine));
    for (const TScoredLine& l : lines)
        aDestList.AddObject(aSourceList[l.Index], aSourceList.Objects(l.Index));
}

} // namespace TQzGenel

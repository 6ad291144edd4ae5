/*
 * Finds key=value entries in a UTF-16 buffer the component borrows. Lookup holds the lock, sets
 * the framed pattern, then asks either the TLangIndex of the current case mode, built lazily over
 * the buffer, or the skip-table scan. Both paths leave the position, the extracted value and, when
 * case-blind, the matched text in shared members. SetBuffer clears both indexes, and SetPattern or
 * SetCaseSensitive mark the skip table stale, so the next search rebuilds what it needs. A found
 * value can finally be replaced through SList_LangCust.
 */
#include "foundation/core/base_search.h"

#include "platform/string_list.h"

#include <algorithm>
#include <string>

namespace {
// One skip entry per UTF-16 code unit, so a unit indexes the table directly.
constexpr int TableSize = 65536;
}

TBaseSearch::TBaseSearch(TComponent* AOwner) : TComponent(AOwner), FDist(TableSize, 0) {}

TBaseSearch::~TBaseSearch() = default;

void TBaseSearch::SetPattern(const QString& Value) {
    // Framing the key with the line break and '=' lets only a whole key at a line start match:
    // "OK" becomes "\nOK=", four units long. An empty key stays empty, and every search then
    // misses.
    FPattern = Value.isEmpty() ? QString() : QLatin1Char('\n') + Value + QLatin1Char('=');
    FPatLen = static_cast<int>(FPattern.size());
    FPatInitialized = false;
}

void TBaseSearch::SetCaseSensitive(bool Value) {
    if (Value == FCaseSensitive)
        return;
    FCaseSensitive = Value;
    FPatInitialized = false;
}

void TBaseSearch::SetBuffer(const QChar* AStart, int ALength) {
    // Both indexes describe the old buffer and are rebuilt on the next indexed lookup.
    FIndex.Clear();
    FBlindIndex.Clear();
    if (!AStart || ALength <= 0) {
        FStart = FPos = nullptr;
        FLength = 0;
        return;
    }
    FStart = FPos = AStart;
    FLength = ALength;
}

void TBaseSearch::BuildSkipTable() {
    // Only the units the previous pattern set are cleared, not all 65536 entries.
    for (char16_t c : FDistUsed)
        FDist[c] = 0;
    FDistUsed.clear();
    const char16_t* pat = reinterpret_cast<const char16_t*>(FPattern.constData());
    // A later occurrence overwrites an earlier one, leaving each unit's last 1-based place. For
    // "\nab=" the line break gets 1, a gets 2, b gets 3 and '=' gets 4.
    for (int j = 1; j <= FPatLen; ++j) {
        const char16_t c = Fold(pat[j - 1]);
        FDist[c] = j;
        FDistUsed.push_back(c);
    }
    FPatInitialized = true;
}

int TBaseSearch::FindFrom(int StartPos) {
    if (!FStart) {
        FPos = nullptr;
        return FindNext();
    }
    // The position is where the pattern's last unit is compared, so it must be at least the length
    // - 1 for the window to fit. FindFrom(0) with a four-unit pattern starts at 3.
    FPos = FStart + std::clamp(std::max(StartPos, FPatLen - 1), 0, FLength);
    return FindNext();
}

template <bool Blind> int TBaseSearch::Scan(const char16_t* text, int& p) {
    const auto fold = [](char16_t c) { return Blind ? CaseBlind(c) : c; };
    const char16_t* pat = reinterpret_cast<const char16_t*>(FPattern.constData());
    const int m = FPatLen;
    const int32_t* dist = FDist.data();
    const char16_t last = fold(pat[m - 1]);
    const char16_t* cur = text + p;
    const char16_t* end = text + FLength;
    // A candidate: compared from the end, as keys of one file often share long beginnings.
    const auto matches = [&](const char16_t* candidate) {
        int k = m - 2;
        while (k >= 0 && fold(candidate[k]) == fold(pat[k]))
            --k;
        return k < 0;
    };
    const auto hit = [&](const char16_t* at) {
        const char16_t* candidate = at - (m - 1);
        if (Blind)
            FBulunanKelime = QString(reinterpret_cast<const QChar*>(candidate), m - 1);
        // The next search window begins just after this match.
        p = static_cast<int>(at - text) + m;
        return static_cast<int>(candidate - text);
    };
    // The skip reads the unit after the window's end, so the loop stops one short of the buffer's
    // end. With four units, an absent unit followed by another absent one moves on five; the
    // second term is at least 1, so the scan always advances.
    while (cur < end - 1) {
        const char16_t c = fold(*cur);
        if (c == last && matches(cur - (m - 1)))
            return hit(cur);
        // Both the unit under the window's end and the one after it must line up with their last
        // place in the pattern; the larger of the two skips is safe.
        cur += std::max(m - dist[c], m + 1 - dist[fold(cur[1])]);
    }
    // The final unit has no follower to consult, so it is checked once on its own.
    if (cur == end - 1 && fold(*cur) == last && matches(cur - (m - 1)))
        return hit(cur);
    // A miss leaves the position at the end, so later FindNext calls return -1 at once.
    p = FLength;
    return -1;
}

int TBaseSearch::FindNext() {
    const QChar* end = FStart ? FStart + FLength : nullptr;
    FDonusDegeri.clear();
    if (FPatLen == 0 || FPatLen > FLength || !FPos || FPos >= end) {
        FPos = end;
        return -1;
    }
    if (!FPatInitialized)
        BuildSkipTable();

    const char16_t* text = reinterpret_cast<const char16_t*>(FStart);
    const int n = FLength, m = FPatLen;
    int p = static_cast<int>(FPos - FStart);
    // The template fixes the folding for each call, which keeps the case test out of the inner
    // loop.
    const int found = FCaseSensitive ? Scan<false>(text, p) : Scan<true>(text, p);
    FPos = FStart + std::min(p, n);

    if (found >= 0 && !FAyirac.isNull()) {
        const char16_t* value = text + found + m;
        const char16_t* stop = value;
        const char16_t* bufEnd = text + n;
        // The value runs from after '=' to the next '\r' or the buffer's end: in "\nOK=Tamam\r\n"
        // the key OK gives Tamam.
        while (stop < bufEnd && *stop != u'\r')
            ++stop;
        FDonusDegeri = QString(reinterpret_cast<const QChar*>(value), stop - value);
    }
    return found;
}

TLangIndex& TBaseSearch::CurrentIndex() {
    // Each case mode keeps its own index, built over the current buffer on first use.
    TLangIndex& index = FCaseSensitive ? FIndex : FBlindIndex;
    if (!index.IsBuilt())
        index.Build(FStart, FLength, !FCaseSensitive);
    return index;
}

void TBaseSearch::BuildIndex() {
    // Building fills the index, so it runs under the same lock as Lookup.
    std::lock_guard lock(FCriticalSection);
    CurrentIndex();
}

int TBaseSearch::FindIndexed(const QString& FindString) {
    const QChar* end = FStart ? FStart + FLength : nullptr;
    FDonusDegeri.clear();
    const TLangIndex::TEntry* entry = FPatLen == 0 ? nullptr : CurrentIndex().Find(FindString);
    if (!entry) {
        FPos = end;
        return -1;
    }
    // FPatLen counts the framing line break and '=', so this is the first unit of the value.
    const int valueStart = entry->At + FPatLen;
    FPos = FStart + valueStart;
    if (!FCaseSensitive)
        FBulunanKelime = QString(FStart + entry->At, FPatLen - 1);
    if (!FAyirac.isNull())
        FDonusDegeri = QString(FStart + valueStart, entry->ValueEnd - valueStart);
    return entry->At;
}

QString TBaseSearch::Lookup(const QString& FindString, bool OrjMetniDondur, bool AIndexed) {
    // The pattern, position and result are shared members, so the whole lookup holds the lock.
    std::lock_guard lock(FCriticalSection);
    SetPattern(FindString);
    FDonusDegeri.clear();
    // A key that spans lines is not an entry of the index; the search still finds it.
    const bool indexed = AIndexed && !FindString.contains(QLatin1Char('\n'));
    const int found = indexed ? FindIndexed(FindString) : FindFrom(0);
    if (found < 0 && OrjMetniDondur)
        FDonusDegeri = FindString;
    QString result = FDonusDegeri;
    if (SList_LangCust && SList_LangCust->Count() > 0) {
        // Overrides are keyed by the found value, not by the key: a value Tamam with an entry
        // Tamam=Peki gives Peki.
        const QString custom = SList_LangCust->Values(result);
        if (!custom.isEmpty()) {
            result = custom;
            FDonusDegeri = custom;
        }
    }
    return result;
}

QString TBaseSearch::Find(const QString& FindString, bool OrjMetniDondur) {
    return Lookup(FindString, OrjMetniDondur, true);
}

QString TBaseSearch::FindByScan(const QString& FindString, bool OrjMetniDondur) {
    return Lookup(FindString, OrjMetniDondur, false);
}

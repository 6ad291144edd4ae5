/*
 * Builds and queries the key index of a language text. The entries are views into the text or,
 * when case-blind, into its folded copy FFolded, which must outlive them unchanged. Find folds the
 * key the same way before one hash lookup.
 */
#include "foundation/core/lang_index.h"

#include <algorithm>

void TLangIndex::Clear() {
    FEntries.clear();
    FFolded.clear();
    FBuilt = false;
}

// A null or empty text still leaves the index built but empty. A line such as "a=b=c" yields the
// keys "a" and "a=b", and try_emplace keeps the first line's entry for each key.
void TLangIndex::Build(const QChar* AText, int ALength, bool ACaseBlind) {
    Clear();
    FCaseBlind = ACaseBlind;
    FBuilt = true;
    if (!AText || ALength <= 0)
        return;
    const char16_t* original = reinterpret_cast<const char16_t*>(AText);
    const char16_t* text = original;
    if (ACaseBlind) {
        FFolded = QString(AText, ALength);
        for (QChar& c : FFolded)
            c = QChar(FoldAscii(c.unicode()));
        text = reinterpret_cast<const char16_t*>(FFolded.constData());
    }
    const char16_t* end = text + ALength;
    FEntries.reserve(static_cast<size_t>(std::count(text, end, u'\n')));
    // The CR that ends the values from here on; values start further on at each step.
    const char16_t* valueEnd = std::find(original, original + ALength, u'\r');
    for (const char16_t* feed = std::find(text, end, u'\n'); feed != end;) {
        const char16_t* lineStart = feed + 1;
        const char16_t* nextFeed = std::find(lineStart, end, u'\n');
        for (const char16_t* sign = std::find(lineStart, nextFeed, u'='); sign != nextFeed;
             sign = std::find(sign + 1, nextFeed, u'=')) {
            if (sign == lineStart)
                continue; // an empty key is never searched for
            const char16_t* value = original + (sign + 1 - text);
            if (valueEnd < value)
                valueEnd = std::find(value, original + ALength, u'\r');
            FEntries.try_emplace(std::u16string_view(lineStart, static_cast<size_t>(sign - lineStart)),
                                 TEntry{static_cast<int>(feed - text), static_cast<int>(valueEnd - original)});
        }
        feed = nextFeed;
    }
}

const TLangIndex::TEntry* TLangIndex::Find(const QString& AKey) const {
    QString folded;
    const QString* key = &AKey;
    if (FCaseBlind) {
        folded = AKey;
        for (QChar& c : folded)
            c = QChar(FoldAscii(c.unicode()));
        key = &folded;
    }
    const auto it = FEntries.find(
        std::u16string_view(reinterpret_cast<const char16_t*>(key->constData()), static_cast<size_t>(key->size())));
    return it == FEntries.end() ? nullptr : &it->second;
}

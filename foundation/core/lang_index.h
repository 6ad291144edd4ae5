#pragma once

#include <QString>
#include <QStringView>
#include <string_view>
#include <unordered_map>

// The entries of a language text by key, so that a lookup costs one hash probe instead of a search of
// the whole text. It answers exactly what a search for "\n" + key + "=" finds first: every line that
// follows a line feed is an entry under each text that stands before one of its "=" signs, the first
// line wins, and a line before the first line feed is no entry. A case-blind index folds the ASCII
// letters of the text and of the keys looked up.
class TLangIndex {
public:
    // Where the first match of a key is: At is the index of its line feed, ValueEnd the index of the
    // first CR after the "=" (the text's length when none follows).
    struct TEntry {
        int At = -1;
        int ValueEnd = 0;
    };

    void Build(const QChar* AText, int ALength, bool ACaseBlind);
    void Clear();
    bool IsBuilt() const { return FBuilt; }
    // The entry of AKey (not folded: a case-blind index folds it), or null.
    const TEntry* Find(const QString& AKey) const;

    static char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

private:
    bool FBuilt = false;
    bool FCaseBlind = false;
    QString FFolded; // the folded text that a case-blind index's keys point into
    std::unordered_map<std::u16string_view, TEntry> FEntries;
};

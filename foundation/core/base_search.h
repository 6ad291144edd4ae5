#pragma once

#include "foundation/core/lang_index.h"
#include "platform/component.h"

#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

class TStringList;

// Lookup of "key=value" lines in a text buffer the component does not own: "\n" + key + "=", optionally
// blind to the case of the ASCII letters. Find answers from an index of the buffer's entries, built on
// the first lookup after the buffer changed (or by BuildIndex); FindFrom and FindNext walk the matches
// with a skip-table search, which is also the reference that the index must agree with.
class TBaseSearch : public TComponent {
public:
    explicit TBaseSearch(TComponent* AOwner = nullptr);
    ~TBaseSearch() override;

    // name=value overrides of found values; not owned.
    TStringList* SList_LangCust = nullptr;

    // The value of the first line starting with FindString followed by "="; FindString itself when
    // nothing matches and OrjMetniDondur is set, else "".
    QString Find(const QString& FindString, bool OrjMetniDondur);
    // The same answer by searching the whole buffer.
    QString FindByScan(const QString& FindString, bool OrjMetniDondur);
    // Indexes the buffer for the current case mode now rather than on the first lookup.
    void BuildIndex();
    // 0-based index of the next match or -1; FindFrom never starts before the pattern's length - 1.
    int FindFrom(int StartPos);
    int FindNext();

    const QString& Pattern() const { return FPattern; }
    void SetPattern(const QString& Value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    // Value extraction is off while this is the null character.
    QChar Ayirac() const { return FAyirac; }
    void SetAyirac(QChar Value) { FAyirac = Value; }
    const QString& DonusDegeri() const { return FDonusDegeri; }
    // The text compared in the last case-blind match.
    const QString& BulunanKelime() const { return FBulunanKelime; }
    int ActCapMaxLen() const { return FActCapMaxLen; }
    void SetActCapMaxLen(int Value) { FActCapMaxLen = Value; }

    virtual void SetBuffer(const QChar* AStart, int ALength);

protected:
    const QChar* BufferStart() const { return FStart; }
    int BufferLength() const { return FLength; }

private:
    QString Lookup(const QString& FindString, bool OrjMetniDondur, bool AIndexed);
    // The first match of the pattern through the index: its index or -1, with the state FindFrom(0)
    // leaves behind.
    int FindIndexed(const QString& FindString);
    TLangIndex& CurrentIndex();
    void BuildSkipTable();
    // Searches from position p (aligned with the pattern's last unit); returns the match or -1.
    template <bool Blind> int Scan(const char16_t* text, int& p);
    char16_t Fold(char16_t c) const { return FCaseSensitive ? c : CaseBlind(c); }
    static char16_t CaseBlind(char16_t c) { return TLangIndex::FoldAscii(c); }

    QString FPattern;
    int FPatLen = 0;
    bool FPatInitialized = false;
    bool FCaseSensitive = true;
    // Last place of each code unit in the pattern (1-based, 0 = absent), the skip table of the search;
    // only the entries of the previous pattern are reset on a rebuild.
    std::vector<int32_t> FDist;
    std::vector<char16_t> FDistUsed;
    QChar FAyirac = QLatin1Char('=');
    QString FDonusDegeri;
    QString FBulunanKelime;
    std::mutex FCriticalSection;
    const QChar* FStart = nullptr;
    const QChar* FPos = nullptr;
    int FLength = 0;
    int FActCapMaxLen = 0;
    TLangIndex FIndex;      // case-sensitive
    TLangIndex FBlindIndex; // case-blind
};

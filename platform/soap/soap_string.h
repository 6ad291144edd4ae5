#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

// A text member of a SOAP object, kept as its UTF-8 bytes and made a QString when it is asked for. A reply
// of ten thousand records holds tens of thousands of texts: as QStrings each took a block of the C
// library's heap of twice their bytes, which a fresh process faulted in page by page (a third of a fresh
// call's time). Texts of up to 12 bytes lie in the member itself, longer ones in a block of the reply
// objects' memory (see TRecycler). A text never set stays null, as a QString would.
class TSoapString {
public:
    TSoapString() = default;
    TSoapString(const QString& AText) { *this = AText; }
    ~TSoapString() { Release(); }
    TSoapString(const TSoapString& AOther);
    TSoapString(TSoapString&& AOther) noexcept;
    TSoapString& operator=(const TSoapString& AOther);
    TSoapString& operator=(TSoapString&& AOther) noexcept;
    TSoapString& operator=(const QString& AText);

    // Replaces the text with AUtf8, which must be UTF-8.
    void Assign(std::string_view AUtf8);
    bool IsNull() const { return FSize == NullSize; }
    // The UTF-8 bytes; empty for a null text.
    std::string_view View() const { return IsNull() ? std::string_view() : std::string_view(Data(), FSize); }
    QString ToString() const { return IsNull() ? QString() : QString::fromUtf8(Data(), qsizetype(FSize)); }

private:
    static constexpr uint32_t InlineSize = 12;
    static constexpr uint32_t NullSize = UINT32_MAX;

    bool HasBlock() const { return FSize != NullSize && FSize > InlineSize; }
    const char* Data() const;
    void SetNull() noexcept;
    void Release() noexcept;

    uint32_t FSize = NullSize;
    char FBytes[InlineSize]; // the text itself, or the address of its block
};

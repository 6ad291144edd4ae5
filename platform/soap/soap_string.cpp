/*
 * Implements copying, moving and assignment for TSoapString, which keeps the text's size in FSize
 * and, in FBytes, either the bytes themselves (up to 12) or the address of a TRecycler block.
 * Assign fills a local buffer or a new block before Release frees the old storage, so a view into
 * the string's own bytes can be assigned to it. A string that has been moved from is left null, so
 * its destructor frees nothing.
 */
#include "platform/soap/soap_string.h"

#include "platform/soap/recycler.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// FBytes is a char array that follows a uint32_t, so it has no pointer alignment; the address is
// copied out byte by byte rather than read through a cast.
char* BlockOf(const char* ABytes) {
    char* block;
    std::memcpy(&block, ABytes, sizeof block);
    return block;
}

} // namespace

TSoapString::TSoapString(const TSoapString& AOther) {
    if (!AOther.IsNull())
        Assign(AOther.View());
}

// The 12 bytes carry either the inline text or the block address, so the block changes owner
// without being copied; the source becomes null and will not free it.
TSoapString::TSoapString(TSoapString&& AOther) noexcept : FSize(std::exchange(AOther.FSize, NullSize)) {
    std::memcpy(FBytes, AOther.FBytes, InlineSize);
}

TSoapString& TSoapString::operator=(const TSoapString& AOther) {
    if (this == &AOther)
        return *this;
    if (AOther.IsNull())
        SetNull();
    else
        Assign(AOther.View());
    return *this;
}

TSoapString& TSoapString::operator=(TSoapString&& AOther) noexcept {
    if (this != &AOther) {
        // The old block must be freed first, or it would be lost when FSize and FBytes are
        // overwritten.
        Release();
        FSize = std::exchange(AOther.FSize, NullSize);
        std::memcpy(FBytes, AOther.FBytes, InlineSize);
    }
    return *this;
}

TSoapString& TSoapString::operator=(const QString& AText) {
    if (AText.isNull()) {
        SetNull();
        return *this;
    }
    const QByteArray utf8 = AText.toUtf8();
    Assign({utf8.constData(), size_t(utf8.size())});
    return *this;
}

void TSoapString::Assign(std::string_view AUtf8) {
    // NullSize (UINT32_MAX) is the null mark, so a text of exactly 4 294 967 295 bytes would read
    // back as null.
    if (AUtf8.size() >= NullSize)
        throw std::length_error("a SOAP text of 4 GB or more");
    // The text is copied before the old one goes: AUtf8 may lie in it.
    const bool inlined = AUtf8.size() <= InlineSize;
    char bytes[InlineSize];
    char* block = nullptr;
    if (inlined) {
        if (!AUtf8.empty())
            std::memcpy(bytes, AUtf8.data(), AUtf8.size());
    } else {
        block = static_cast<char*>(TRecycler::Allocate(AUtf8.size()));
        std::memcpy(block, AUtf8.data(), AUtf8.size());
    }
    // Release reads the old FSize to decide whether a block is held, so it has to run before FSize
    // changes.
    Release();
    FSize = uint32_t(AUtf8.size());
    if (inlined)
        std::memcpy(FBytes, bytes, AUtf8.size());
    else
        std::memcpy(FBytes, &block, sizeof block);
}

const char* TSoapString::Data() const {
    return HasBlock() ? BlockOf(FBytes) : FBytes;
}

void TSoapString::SetNull() noexcept {
    Release();
    FSize = NullSize;
}

void TSoapString::Release() noexcept {
    // The size passed to Free is the same one Allocate was given in Assign.
    if (HasBlock())
        TRecycler::Free(BlockOf(FBytes), FSize);
}

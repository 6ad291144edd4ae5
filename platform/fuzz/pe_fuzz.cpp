// Reads arbitrary bytes as a program file's version information. Nothing may crash or read out of bounds,
// and what is read must answer its own lookups.
#include "platform/version.h"

#include <cstdint>
#include <cstdlib>

namespace {
void Check(bool Condition) {
    if (!Condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const TExeFormat format = ExeFormatOf(bytes);
    const auto info = TFileVersionInfo::FromBytes(bytes);
    if (!info)
        return 0;
    Check(format != TExeFormat::Unknown);
    for (const auto& [name, value] : info->Items)
        Check(info->Contains(name));
    TFileVersionInfo::PartsText(info->FileVersion);
    return 0;
}

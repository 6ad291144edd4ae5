// Reads arbitrary bytes as a program file's version information. Nothing may crash or read out of bounds,
// and what is read must answer its own lookups.
#include "platform/version.h"
#include "tests/support/fuzz_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const TExeFormat format = ExeFormatOf(bytes);
    const auto info = TFileVersionInfo::FromBytes(bytes);
    if (!info)
        return 0;
    FuzzCheck(format != TExeFormat::Unknown);
    for (const auto& [name, value] : info->Items)
        FuzzCheck(info->Contains(name));
    TFileVersionInfo::PartsText(info->FileVersion);
    return 0;
}

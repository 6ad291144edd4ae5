// Feeds arbitrary bytes to the compound-file reader: it must either give a tree or raise its
// format error, never crash, hang or read outside the input.
#include "workbook/cfb/cfb_reader.h"

#include <cstddef>
#include <cstdint>

namespace {

size_t Walk(const TCfbEntry& entry) {
    size_t bytes = size_t(entry.Data.size()) + size_t(entry.Name.size());
    for (const auto& child : entry.Children)
        bytes += Walk(*child);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto root = TCfbReader::Read(reinterpret_cast<const char*>(data), qint64(size));
        volatile size_t total = Walk(*root);
        (void)total;
    } catch (const ECfbFormatError&) {
    }
    return 0;
}

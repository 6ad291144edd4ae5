// The FreeXL side of bench_xls_bench: opens a workbook with Debian's libfreexl (C) and reads every cell of
// every sheet, Rounds times in this one process. Prints for each round "ms <time>" and "faults <page
// faults>", and at the end
// "memory <resident kB before the first round> <peak resident kB>".
//   bench_xls_freexl_peer FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <freexl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

long PageFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKB(const char* Field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(Field);
    while (std::getline(status, line))
        if (line.compare(0, length, Field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

// Opens the file and folds every value into a checksum, so that no read can be skipped.
double ReadAll(const char* Path, long& Cells) {
    const void* handle = nullptr;
    if (freexl_open(Path, &handle) != FREEXL_OK) {
        std::fprintf(stderr, "freexl_open failed\n");
        std::exit(1);
    }
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    double sum = 0;
    Cells = 0;
    for (unsigned short s = 0; s < sheets; ++s) {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            continue;
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                    continue;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    sum += value.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    sum += value.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    sum += double(std::strlen(value.value.text_value));
                    break;
                default:
                    continue;
                }
                ++Cells;
            }
    }
    freexl_close(handle);
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const long before = StatusKB("VmRSS");
    double check = 0;
    long cells = 0;
    for (int i = 0; i < rounds; ++i) {
        const long faults = PageFaults();
        const auto start = std::chrono::steady_clock::now();
        check += ReadAll(argv[1], cells);
        std::printf(
            "ms %.3f\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::printf("faults %ld\n", PageFaults() - faults);
    }
    std::printf("cells %ld\nchecksum %.1f\nmemory %ld %ld\n", cells, check, before, StatusKB("VmHWM"));
    return 0;
}

#include "fuzz_targets.h"

#include <cstddef>
#include <cstdint>

// Built once per target with FUZZ_ENTRY naming the entry point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    velmaro::fuzz::FUZZ_ENTRY(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    return 0;
}

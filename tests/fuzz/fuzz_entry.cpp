#include "fuzz_targets.h"

#include <cstddef>
#include <cstdint>

#include <cstdlib>

// Built once per target with FUZZ_ENTRY naming the entry point. A property
// that does not hold is a finding like a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!velmaro::fuzz::FUZZ_ENTRY(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))))
        std::abort();
    return 0;
}

// Arbitrary bytes as the archives of code lists and grid columns, decoded as the archive
// cache reads them: under their own root keys (records/CacheArchiveNames.h), with the lists
// under the keys those records keep them in.
#include "records/CacheArchiveNames.h"
#include "records/GpdmlInfo.h"
#include "records/RecordArchive.h"
#include "records/gridCellInfoForCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace etrade;
    std::span<const uint8_t> in(data, size);
    if (auto lists = unarchiveRecord<GpdmlInfo>(in, cachearchive::kGpdmlRoot)) {
        for (const auto* list : {&lists->szGPArray, &lists->shGPArray})
            if (list->size() > size) std::abort();  // no record comes from nothing
    }
    if (auto columns = unarchiveRecord<gridCellInfoForCache>(in, cachearchive::kGridCellRoot)) {
        if (columns->gridCellInfoArray && columns->gridCellInfoArray->size() > size) std::abort();
    }
    return 0;
}

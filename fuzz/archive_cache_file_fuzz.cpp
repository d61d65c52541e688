// The archive cache's loads from files: [archive (see HarnessParams.h)][archive bytes] is
// written to that archive's file, then loaded. Slower than archive_cache_fuzz, which feeds
// the same loads from memory; this one keeps the file reading covered.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/CacheLoads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cacheloads::CacheHome home;
    if (size < 1) return 0;
    const auto which = static_cast<harness::CacheArchive>(data[0] % harness::kCacheArchiveCount);
    // A plain write: the atomic one's syncs would cost most of each run.
    std::FILE* file = std::fopen(cacheloads::PathOf(*home.cache, which).c_str(), "wb");
    if (!file) return 0;
    const bool written = std::fwrite(data + 1, 1, size - 1, file) == size - 1;
    if (std::fclose(file) != 0 || !written) return 0;
    cacheloads::Load(*home.cache, which);
    // A damaged settings file is set aside: each run starts from no copies kept.
    for (const auto& kept : home.cache->takeSetAside()) std::remove(kept.path.c_str());
    return 0;
}

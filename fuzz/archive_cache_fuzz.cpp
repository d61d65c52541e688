// The archive cache's loads, each handed one archive from memory through the cache's reader:
// [archive (see HarnessParams.h)][archive bytes]. Decoding, the day check and the copies into
// the caller's records all run as they do on a file's bytes; archive_cache_file_fuzz keeps
// the file path covered.
#include <cstddef>
#include <cstdint>
#include <span>

#include "support/CacheLoads.h"

namespace {

std::span<const uint8_t> g_archive;
harness::CacheArchive g_which = harness::kLogin;

cacheloads::CacheHome& Home() {
    static cacheloads::CacheHome home;
    static const bool reader = [] {
        home.cache->setArchiveReader([](const std::string& path) -> std::optional<platform::Bytes> {
            if (path != cacheloads::PathOf(*home.cache, g_which)) return std::nullopt;
            return platform::Bytes(g_archive.begin(), g_archive.end());
        });
        return true;
    }();
    (void)reader;
    return home;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cacheloads::CacheHome& home = Home();
    if (size < 1) return 0;
    g_which = static_cast<harness::CacheArchive>(data[0] % harness::kCacheArchiveCount);
    g_archive = std::span<const uint8_t>(data + 1, size - 1);
    cacheloads::Load(*home.cache, g_which);
    home.cache->takeSetAside();  // nothing on disk to set aside; the list would only grow
    return 0;
}

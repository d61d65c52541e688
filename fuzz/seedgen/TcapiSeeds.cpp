// Seeds of the TC client's targets: cache file images as the storage itself writes them,
// and the damaged shapes it must refuse.
#include <cstdint>
#include <span>
#include <string>

#include "seedgen/SeedRegistry.h"
#include "tcapi/CTcCacheStorage.h"

namespace seedgen {

namespace {

Seed Image(const CTcCacheStorage& storage) {
    const std::span<const uint8_t> image = storage.GetImage();
    return Seed(image.begin(), image.end());
}

}  // namespace

void AddTcapiSeeds(SeedRegistry& registry) {
    registry.Add("tcapi_cache_file_fuzz", [](Seeds& s) {
        CTcCacheStorage storage("", "seed.TCS", false, false);
        storage.LoadImage({});
        s.Add(Image(storage));  // the empty image
        storage.SetInt(224, 936);
        storage.SetInt(225, 936);
        s.Add(Image(storage));  // code-page stamps
        const std::string dict = "dictionary bytes of a function type";
        for (BYTE key = 0; key < 6; ++key) storage.SetItem(key, dict.data(), static_cast<DWORD>(dict.size()) - key);
        s.Add(Image(storage));  // more than four items: a directory of eight entries
        storage.SetItem(6, nullptr, 0);
        s.Add(Image(storage));  // an empty value
        Seed damaged = Image(storage);
        damaged.pop_back();
        s.Add(damaged);  // one byte short
        s.Add(Seed(20, 0));  // shorter than an empty image
    });
}

}  // namespace seedgen

// ".TCS" cache files as they come from disk: any bytes must load as the image they are or as
// an empty one, every item read must stay inside the image, and the image must stay whole
// through the writes a user makes after loading it.
#include "ix/CPolymer.h"
#include "tcapi/CTcCacheStorage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

void CheckItems(const CTcCacheStorage& storage) {
    const std::span<const uint8_t> image = storage.GetImage();
    if (!CTcCacheStorage::IsValidImage(image)) std::abort();
    for (int key = 0; key < 256; ++key) {
        const BYTE cKey = static_cast<BYTE>(key);
        const long length = storage.GetItemLen(cKey);
        const BYTE* p = storage.GetItemPtr(cKey);
        if (storage.HasItem(cKey) != (p != nullptr) || (length < 0) != (p == nullptr)) std::abort();
        if (!p) continue;
        if (p < image.data() || p + length > image.data() + image.size()) std::abort();
        if (storage.GetInt(cKey, -7) != -7 && length != 4) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::span<const uint8_t> input(data, size);

    // The bounds-checked reader and the container must agree on what a whole image is.
    std::vector<BYTE> buffer(size + 2048);
    if (size) std::memcpy(buffer.data(), data, size);
    CPolymer polymer;
    const bool valid = CTcCacheStorage::IsValidImage(input);
    if (size && polymer.Create(buffer.data(), static_cast<DWORD>(buffer.size()), static_cast<DWORD>(size)) != valid)
        std::abort();

    CTcCacheStorage storage("", "fuzz.TCS", false, false);
    storage.LoadImage(input);
    const std::span<const uint8_t> image = storage.GetImage();
    if (valid && (image.size() != size || std::memcmp(image.data(), data, size) != 0)) std::abort();
    if (!valid && (image.size() != CTcCacheStorage::kEmptyImageSize || !storage.IsModified())) std::abort();
    CheckItems(storage);

    // Writes steered by the input: replace, append, grow, and now and then start over.
    for (std::size_t i = 0; i + 1 < size && i < 16; i += 2) {
        const BYTE key = data[i];
        const DWORD length = static_cast<DWORD>(data[i + 1]) * 37u % (size + 1);
        if (data[i + 1] == 0xFF) {
            storage.Clear();
        } else if (data[i + 1] & 1) {
            storage.SetInt(key, static_cast<int>(length));
        } else {
            storage.SetItem(key, data, length);
        }
        CheckItems(storage);
    }
    return 0;
}

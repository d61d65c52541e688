/*
 * Collects the seeds a maker adds and looks makers up by target name, then turns each folder of
 * kept seed files into a maker of its own. That last step asks the registry which names are taken,
 * so it depends on the other makers being registered before it.
 */
#include "seedgen/SeedRegistry.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace seedgen {

void Seeds::Add(uint8_t head, const Seed& body) {
    Seed seed{head};
    seed.insert(seed.end(), body.begin(), body.end());
    seeds_.push_back(std::move(seed));
}

// Converting to Seed picks the vector overload; passing the view on would call this same function
// again.
void Seeds::Add(uint8_t head, std::string_view body) { Add(head, Seed(body.begin(), body.end())); }

// Points at the entry inside the map, so it is valid only while the registry lives.
const SeedRegistry::Maker* SeedRegistry::Find(const std::string& target) const {
    auto it = makers_.find(target);
    return it == makers_.end() ? nullptr : &it->second;
}

}  // namespace seedgen

namespace seedgen {

void AddCheckedInSeeds(SeedRegistry& registry) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(ETRADE_SOURCE_DIR) / "fuzz" / "seeds";
    std::error_code ec;
    // With the error code a missing root gives an empty range, not an exception.
    for (const auto& folder : fs::directory_iterator(root, ec)) {
        if (!folder.is_directory() || registry.Find(folder.path().filename().string())) continue;
        // The path is copied because the loop's entry is gone when the maker runs; the files are
        // read only then.
        registry.Add(folder.path().filename().string(), [dir = folder.path()](Seeds& seeds) {
            std::error_code err;
            // The iteration order is unspecified, so the same file may get another seed number
            // elsewhere.
            for (const auto& file : fs::directory_iterator(dir, err)) {
                if (!file.is_regular_file()) continue;
                std::ifstream in(file.path(), std::ios::binary);
                seeds.Add(Seed(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            }
        });
    }
}

}  // namespace seedgen

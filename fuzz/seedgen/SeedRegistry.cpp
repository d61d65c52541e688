#include "seedgen/SeedRegistry.h"

namespace seedgen {

void Seeds::Add(uint8_t head, const Seed& body) {
    Seed seed{head};
    seed.insert(seed.end(), body.begin(), body.end());
    seeds_.push_back(std::move(seed));
}

void Seeds::Add(uint8_t head, std::string_view body) {
    Add(head, Seed(body.begin(), body.end()));
}

const SeedRegistry::Maker* SeedRegistry::Find(const std::string& target) const {
    auto it = makers_.find(target);
    return it == makers_.end() ? nullptr : &it->second;
}

}  // namespace seedgen

#pragma once
// The seed makers of every fuzz target, by target name. A maker builds its target's
// starting inputs with the project's own encoders and writers.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace seedgen {

using Seed = std::vector<uint8_t>;

// The seeds of one target.
class Seeds {
public:
    void Add(Seed seed) { seeds_.push_back(std::move(seed)); }
    void Add(std::string_view text) { seeds_.emplace_back(text.begin(), text.end()); }
    // A one-byte head (a choice the target reads first) before the body.
    void Add(uint8_t head, const Seed& body);
    void Add(uint8_t head, std::string_view body);
    const std::vector<Seed>& All() const { return seeds_; }

private:
    std::vector<Seed> seeds_;
};

class SeedRegistry {
public:
    using Maker = std::function<void(Seeds&)>;
    void Add(const std::string& target, Maker maker) { makers_[target] = std::move(maker); }
    // Null when no maker is known for the target.
    const Maker* Find(const std::string& target) const;

private:
    std::map<std::string, Maker> makers_;
};

// One family of targets each.
void AddQuoteSeeds(SeedRegistry& registry);
void AddAppCoreSeeds(SeedRegistry& registry);
void AddRecordSeeds(SeedRegistry& registry);
void AddCryptoSeeds(SeedRegistry& registry);
void AddClibSeeds(SeedRegistry& registry);
void AddPlatformSeeds(SeedRegistry& registry);
void AddTradeSeeds(SeedRegistry& registry);
void AddIxSeeds(SeedRegistry& registry);
void AddTcapiSeeds(SeedRegistry& registry);
void AddNetSeeds(SeedRegistry& registry);
void AddMarketDataSeeds(SeedRegistry& registry);
void AddServicesSeeds(SeedRegistry& registry);
void AddZedivSeeds(SeedRegistry& registry);
void AddHttp5xhSeeds(SeedRegistry& registry);
void AddQuoteTransSeeds(SeedRegistry& registry);
void AddL2Seeds(SeedRegistry& registry);
void AddHQFileSeeds(SeedRegistry& registry);
void AddTcPeerSeeds(SeedRegistry& registry);
void AddTcSeeds(SeedRegistry& registry);
void AddZediv5xSeeds(SeedRegistry& registry);
void AddRpcPushSeeds(SeedRegistry& registry);
void AddUserDataSeeds(SeedRegistry& registry);
void AddBridgeSeeds(SeedRegistry& registry);
void AddBridgeDrainSeeds(SeedRegistry& registry);
void AddBridgeTCAnswerSeeds(SeedRegistry& registry);
void AddBridgeQuoteSeeds(SeedRegistry& registry);
// Targets whose seeds are files kept under fuzz/seeds/<target>/ in the source tree.
void AddCheckedInSeeds(SeedRegistry& registry);

}  // namespace seedgen

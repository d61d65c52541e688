// Seeds of the quote file answers: information answers with and without a digest, and
// chunk answers whole, empty and of a full chunk, one head byte picking the kind.
#include "seedgen/SeedRegistry.h"

#include <cstring>
#include <string>

namespace seedgen {

namespace {

Seed HQFileAnswer(int32_t value, const std::string& tail, size_t tailAt) {
    Seed b(tailAt, 0);
    std::memcpy(b.data() + 4, &value, 4);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

void HQFileAnswerSeeds(Seeds& s) {
    s.Add(0, HQFileAnswer(65000, std::string("0123456789abcdef0123456789ABCDEF") + '\0', 9));
    s.Add(0, HQFileAnswer(0, std::string(1, '\0'), 9));
    s.Add(0, Seed(1, 0));
    s.Add(1, HQFileAnswer(5, "hello", 8));
    s.Add(1, HQFileAnswer(0, "", 8));
    s.Add(1, HQFileAnswer(30000, std::string(30000, 'x'), 8));
}

}  // namespace

void AddHQFileSeeds(SeedRegistry& registry) { registry.Add("hq_file_answer_fuzz", HQFileAnswerSeeds); }

}  // namespace seedgen

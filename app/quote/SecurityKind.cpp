#include "quote/SecurityKind.h"

#include "quote/BreedType.h"

namespace etrade {

std::string SecurityKind::breedType(std::int16_t setcode, std::string_view zqdm) {
    return std::string(BreedType::classify(setcode, zqdm));
}

}  // namespace etrade

#include "quote/SecurityKind.h"

#include "quote/BreedType.h"

namespace etrade {

std::string SecurityKind::breedType(std::int16_t setcode, std::string_view zqdm) {
    return std::string(BreedType::classify(setcode, zqdm));
}

std::string_view SecurityKind::currencyUnit(std::int32_t setcode, std::string_view zqdm) {
    if (zqdm.size() != 6) return {};
    if (setcode == 1 && zqdm.substr(0, 3) == "900") return "美元";
    if (setcode == 0 && zqdm.substr(0, 3) == "200") return "港元";
    return {};
}

}  // namespace etrade

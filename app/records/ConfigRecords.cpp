#include "records/ConfigRecords.h"

namespace etrade {

void YybRange::SetStartRange(std::int32_t i, std::int32_t value) {
    if (inside(i)) starts_[static_cast<std::size_t>(i)] = value;
}

void YybRange::SetEndRange(std::int32_t i, std::int32_t value) {
    if (inside(i)) ends_[static_cast<std::size_t>(i)] = value;
}

std::int32_t YybRange::GetStartRange(std::int32_t i) const {
    return inside(i) ? starts_[static_cast<std::size_t>(i)] : 0;
}

std::int32_t YybRange::GetEndRange(std::int32_t i) const { return inside(i) ? ends_[static_cast<std::size_t>(i)] : 0; }

}  // namespace etrade

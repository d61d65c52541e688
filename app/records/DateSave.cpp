#include "records/DateSave.h"

#include "records/ProtectedBytes.h"

#include "foundation/LocalDate.h"

namespace etrade {

DateSave::DateSave(const platform::SystemClock& clock) {
    const std::int32_t today = platform::LocalDate::dateNumber(clock);
    nStartDate = today;
    nEndDate = today;
}

void DateSave::setDBPHZ_dfmm(const std::uint8_t* bytes, std::int32_t len) {
    replaceProtectedBytes(DBPHZ_dfmm, bytes, len);
}

void DateSave::releaseDBPHZ() {
    DBPHZ_xw.clear();
    DBPHZ_ptgddm.clear();
    DBPHZ_zhlb.clear();
    DBPHZ_dfkhh.clear();
    releaseProtectedBytes(DBPHZ_dfmm);
}

const std::string* DateSave::cellAt(const std::optional<std::vector<std::string>>& row, std::int32_t index) {
    if (!row || index < 0 || static_cast<std::size_t>(index) >= row->size()) return nullptr;
    return &(*row)[static_cast<std::size_t>(index)];
}

}  // namespace etrade

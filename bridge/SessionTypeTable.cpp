#include "bridge/SessionTypeTable.h"

namespace bridge {

std::optional<SessionTypeRow> SessionTypeTable::Lookup(std::int32_t) { return std::nullopt; }

}  // namespace bridge

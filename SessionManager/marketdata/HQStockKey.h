#pragma once
// The key under which the quote services keep a security's state and waiting requests:
// "code,market". Services compare keys they made apart, so all make them here.

#include <string>

namespace hqstock {

inline std::string Key(const std::string& code, int nMarket) { return code + "," + std::to_string(nMarket); }

}  // namespace hqstock

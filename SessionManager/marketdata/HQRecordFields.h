#pragma once
// Little-endian field access on held quote records. Reads past the end give 0 and writes
// past the end are dropped, so a record that is shorter than a field never overruns.

#include "foundation/Bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace hqfields {

template <class T>
T Get(const platform::Bytes& b, size_t at) {
  return platform::ByteReader(b).at<T>(at);
}

template <class T>
void Put(platform::Bytes& b, size_t at, T value) {
  static_assert(std::is_arithmetic_v<T>, "fields are integers or floats");
  if (at > b.size() || sizeof(T) > b.size() - at) return;
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
  std::memcpy(b.data() + at, raw, sizeof(T));
}

// Copies n bytes between records when both hold them.
inline void CopyBytes(platform::Bytes& to, size_t toAt, const platform::Bytes& from, size_t fromAt, size_t n) {
  if (toAt > to.size() || n > to.size() - toAt || fromAt > from.size() || n > from.size() - fromAt) return;
  std::memcpy(to.data() + toAt, from.data() + fromAt, n);
}

}  // namespace hqfields

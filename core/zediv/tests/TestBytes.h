#pragma once
// Bytes the engine tests build and read back: a file's whole content, and a text after its
// 32-bit little-endian length as the named-query answers carry it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zedivtest {

// "" for a file that cannot be read.
inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// delta makes the length lie by that much.
inline std::string LengthAndText(const std::string& text, int delta = 0) {
  const auto n = static_cast<uint32_t>(static_cast<int>(text.size()) + delta);
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)} +
      text;
}

}  // namespace zedivtest

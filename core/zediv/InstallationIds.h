#pragma once
// The engine's two installation identifiers: random 128-bit values (from the kernel's random
// source) kept as two lines of 32 hexadecimal digits in "install.id" in the identifier folder,
// made on first use with mode 0600. A file that is missing, not a regular file, oversized or
// malformed is replaced by a new one; a folder that cannot be written leaves the identifiers
// for this run only. The second identifier is the engine's provider text.

#include <string>

namespace qor::zediv {

struct InstallationIds {
  static constexpr const char* kFileName = "install.id";
  static constexpr size_t kDigits = 32;

  std::string first;
  std::string second;

  static InstallationIds LoadOrCreate(const std::string& folder);
  // Parses the file's text; false for anything but two lines of 32 hexadecimal digits.
  static bool Parse(const std::string& text, InstallationIds* pOut);
  static std::string NewId();
};

}  // namespace qor::zediv

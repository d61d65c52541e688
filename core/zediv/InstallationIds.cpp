/*
 * Keeps two random identifiers in a small text file so that later runs find the same pair.
 * LoadOrCreate accepts the file only if Parse finds both lines well formed; otherwise it makes a
 * fresh pair with NewId and tries to store it. One bad line therefore replaces both identifiers.
 */
#include "zediv/InstallationIds.h"

#include "clib/ClibSecureRandom.h"
#include "foundation/FileIO.h"

#include <cctype>
#include <filesystem>

namespace qor::zediv {

namespace {

constexpr size_t kMaxFile = 256;

bool IsId(const std::string& text) {
  if (text.size() != InstallationIds::kDigits) return false;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

}  // namespace

std::string InstallationIds::NewId() {
  unsigned char bytes[kDigits / 2];
  clibSecureRandom(bytes, sizeof(bytes));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}

bool InstallationIds::Parse(const std::string& text, InstallationIds* pOut) {
  const size_t nFirstEnd = text.find('\n');
  if (nFirstEnd == std::string::npos) return false;
  std::string second = text.substr(nFirstEnd + 1);
  // One final newline is optional. Any further newline or a carriage return stays in the text and
  // makes IsId fail.
  if (!second.empty() && second.back() == '\n') second.pop_back();
  const std::string first = text.substr(0, nFirstEnd);
  if (!IsId(first) || !IsId(second)) return false;
  // Written only after both lines pass, so a failed parse leaves the caller's object untouched.
  pOut->first = first;
  pOut->second = second;
  return true;
}

InstallationIds InstallationIds::LoadOrCreate(const std::string& folder) {
  const std::filesystem::path path = std::filesystem::path(folder) / kFileName;
  InstallationIds ids;
  std::error_code error;
  if (const auto bytes = platform::FileIO::readFile(path, kMaxFile, error); bytes.has_value()) {
    if (Parse(std::string(bytes->begin(), bytes->end()), &ids)) return ids;
  }
  ids.first = NewId();
  ids.second = NewId();
  const std::string text = ids.first + "\n" + ids.second + "\n";
  // The write error is not passed on: the new pair is returned either way.
  platform::FileIO::writeAtomicallyWithMode(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0600, error);
  return ids;
}

}  // namespace qor::zediv

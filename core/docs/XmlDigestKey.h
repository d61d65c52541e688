#pragma once
// The key of the node digest (CXML::GetNodeDigest). It used to be a literal in the code;
// it is a setting so that a deployment can replace it, with the old literal as its default
// so that digests recorded by earlier builds still match. Thread-safe: readers get copies.

#include <string>

class XmlDigestKey {
 public:
  static constexpr const char* kDefault = "71958k44qhxcz37@^6e2";

  static std::string Get();
  // An empty key cannot key the cipher; it is refused and the current key kept.
  static bool Set(const std::string& key);
  static void Reset();
};

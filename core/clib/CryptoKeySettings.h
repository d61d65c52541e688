#pragma once

#include <array>
#include <string>

// The keys the DES context falls back on. They used to be literals in the code; they are
// settings so that a deployment can replace them, with defaults equal to the old literals so
// that texts enciphered by earlier builds still open. They obfuscate; they protect nothing.
// Thread-safe: readers get copies.
class CryptoKeySettings {
 public:
  using KeyMakingKey = std::array<unsigned char, 24>;

  static constexpr const char* kDefaultDesKeyText = "8*3-7=4.2qwxfm!";
  static constexpr const char* kDefaultNullKeyText = "nul-cod-fix";
  static KeyMakingKey DefaultKeyMakingKey();

  // Key text of a CDesContext built from a mode alone.
  static std::string DesKeyText();
  static void SetDesKeyText(const std::string& text);

  // Key text used when SetKey is handed a null pointer.
  static std::string NullKeyText();
  static void SetNullKeyText(const std::string& text);

  // The fixed key that turns a key text into binary DES keys (D1, D2, D3).
  static KeyMakingKey KeyMaking();
  static void SetKeyMaking(const KeyMakingKey& key);

  // Back to the built-in defaults (tests, or a configuration that drops its overrides).
  static void Reset();
};

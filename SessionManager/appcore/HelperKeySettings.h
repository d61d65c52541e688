#pragma once
// The key texts of the session bridge's two fixed-key text wrappers (Des3Base64Text and
// BlowfishEndText). They used to be literals; they are build settings (ETRADE_DES3_TEXT_KEY,
// ETRADE_BLOWFISH_END_KEY) whose defaults keep the texts peers and stored files already
// hold, and a deployment may replace them at run time. Anyone with the program has them:
// they obfuscate, they protect nothing. Thread-safe: readers get copies.

#include "foundation/Secret.h"

class HelperKeySettings {
 public:
  static platform::Secret<std::string> Des3Key();
  static void SetDes3Key(std::string_view key);
  static platform::Secret<std::string> BlowfishEndKey();
  static void SetBlowfishEndKey(std::string_view key);
  // Both back to the build's defaults.
  static void Reset();
};

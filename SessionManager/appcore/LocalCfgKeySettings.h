#pragma once
// The Blowfish key text of enciphered ("dax") configuration files. It used to be a literal;
// it is a build setting (ETRADE_LOCAL_CFG_KEY) whose default opens the files deployments
// already ship, and a deployment may replace it at run time. It obfuscates shipped files;
// it protects nothing. Thread-safe: readers get copies.

#include <string>

class LocalCfgKeySettings {
 public:
  static std::string Key();
  static void SetKey(const std::string& key);
  // Back to the build's default.
  static void Reset();
  static std::string DefaultKey();
};

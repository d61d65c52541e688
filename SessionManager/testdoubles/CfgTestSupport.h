/*
 * The hook writes each callback as one line of text into a single list, such as
 * "change:section/key=value", so a test can compare content and order together. The free functions
 * turn files and a configuration into strings.
 */
#pragma once
// Helpers of the configuration tests: a hook that records what it hears (and can read the
// configuration from inside a change), and whole-file reads and writes.

#include "appcore/IEventHook.h"
#include "appcore/ILocalCfg.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cfgtest {

class RecordingCfgHook : public qor::mobile::ICfgHook {
 public:
  LPCSTR GetHookName() override { return "RecordingCfgHook"; }
  void OnCfgDelete(qor::mobile::ILocalCfg*, LPCSTR lpszSection, LPCSTR lpszKey) override {
    calls.push_back(std::string("delete:") + lpszSection + "/" + lpszKey);
  }
  void OnCfgChange(qor::mobile::ILocalCfg* pICfg, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) override {
    calls.push_back(std::string("change:") + lpszSection + "/" + lpszKey + "=" + lpszValue);
    // Reads the key while the change is still being announced, recording which value the
    // configuration shows at that moment.
    if (readBack) {
      char sz[64] = {};
      seenBefore.push_back(pICfg->GetString(lpszSection, lpszKey, sz, sizeof sz, -1, false));
    }
  }
  void OnCfgReset(qor::mobile::ILocalCfg*) override { calls.push_back("reset"); }

  bool readBack = false;
  std::vector<std::string> calls;
  std::vector<std::string> seenBefore;
};

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string CfgText(qor::mobile::ILocalCfg& cfg) {
  std::vector<char> buffer(65536);
  const int n = cfg.GetCfgText(buffer.data(), static_cast<int>(buffer.size()));
  // A zero or negative length gives an empty string instead of a huge unsigned size.
  return std::string(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
}

}  // namespace cfgtest

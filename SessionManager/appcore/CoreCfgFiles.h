#pragma once
// Where the core's configuration files lie and which kind holds each: the system
// configuration is "syscfg.json" when it exists (even when it does not parse), else the
// private-profile "syscfg/qscfg.ini"; the engine configuration is "syscfg/zediv.dax"
// (enciphered) when [Public] "CfgEncrypt" is 1, else "syscfg/zediv.xml". A file is stored
// enciphered exactly when its extension is "dax" (compared with case).

#include "clib/ClibTypes.h"

#include <string>

class CoreCfgFiles {
 public:
  static constexpr LPCSTR kSysCfgJson = "syscfg.json";
  static constexpr LPCSTR kSysCfgIni = "syscfg/qscfg.ini";
  static constexpr LPCSTR kZedivXml = "syscfg/zediv.xml";
  static constexpr LPCSTR kZedivDax = "syscfg/zediv.dax";
  static constexpr LPCSTR kDataCache = "datacache.json";
  static constexpr LPCSTR kMemCache = "memcache.json";
  static constexpr LPCSTR kUserSet = "userset.json";
  static constexpr LPCSTR kCache = "cache.json";
  static constexpr LPCSTR kModuleLog = "DataModule.log";

  struct SystemCfg {
    std::string path;
    int nKind;
  };
  // The settings read before the system configuration object exists.
  struct EarlySettings {
    int nLogLevel = 0;
    int nMachInfo = 3;
    int nMaxLogSize = 0;
  };

  // lpszHome ends in "/".
  static SystemCfg ChooseSystemCfg(LPCSTR lpszHome);
  static std::string ZedivCfgPath(LPCSTR lpszHome, bool bCfgEncrypt);
  // "LogLevel", "MachInfo" (JSON only) and "MaxLogSize" of [Public], straight from the file;
  // a member that is missing or null (or a file that does not parse) leaves the default.
  static EarlySettings ReadEarlySettings(const SystemCfg& cfg);
  static bool IsEnciphered(LPCSTR lpszPath);
};

#include "appcore/CoreCfgFiles.h"

#include "appcore/CfgValueText.h"
#include "appcore/CLocalCfgBase.h"
#include "appcore/ILocalCfg.h"

#include "clib/CProfileAccess.h"
#include "clib/ClibFileFind.h"
#include "clib/ClibPath.h"
#include "docs/CJson.h"
#include "docs/XmlCodePages.h"
#include "foundation/FileIO.h"

#include <cstring>

namespace {

void ReadJsonInt(CJsonVariant* pPublic, LPCSTR lpszKey, int& nValue) {
  CJsonVariant* pNode = CJsonVariant::GetItem(pPublic, lpszKey, FALSE);
  if (CJsonVariant::GetType(pNode) != JT_NULL) nValue = CfgLeadingInt(CJsonVariant::AsStr(pNode).GetString());
  CJsonVariant::Release(pNode);
}

}  // namespace

CoreCfgFiles::SystemCfg CoreCfgFiles::ChooseSystemCfg(LPCSTR lpszHome) {
  const std::string home = lpszHome ? lpszHome : "";
  const std::string json = home + kSysCfgJson;
  if (clibFileExists(json.c_str())) return {json, qor::mobile::CfgType_Json};
  return {home + kSysCfgIni, qor::mobile::CfgType_INI};
}

std::string CoreCfgFiles::ZedivCfgPath(LPCSTR lpszHome, bool bCfgEncrypt) {
  return std::string(lpszHome ? lpszHome : "") + (bCfgEncrypt ? kZedivDax : kZedivXml);
}

CoreCfgFiles::EarlySettings CoreCfgFiles::ReadEarlySettings(const SystemCfg& cfg) {
  EarlySettings settings;
  if (cfg.nKind == qor::mobile::CfgType_INI) {
    settings.nLogLevel = static_cast<int>(GetPrivateProfileInt("Public", "LogLevel", 0, cfg.path.c_str()));
    settings.nMaxLogSize = static_cast<int>(GetPrivateProfileInt("Public", "MaxLogSize", 0, cfg.path.c_str()));
    return settings;
  }
  auto bytes = platform::FileIO::readFile(cfg.path, CLocalCfgBase::kMaxFileSize);
  if (!bytes || bytes->empty()) return settings;
  CJsonVariant* pRoot = CJson::ParseTextLen(reinterpret_cast<LPCSTR>(bytes->data()), static_cast<int>(bytes->size()),
                                            XMLCP_GBK, XMLCP_GBK);
  CJsonVariant* pPublic =
      CJsonVariant::GetType(pRoot) == JT_OBJECT ? CJsonVariant::GetItem(pRoot, "Public", FALSE) : nullptr;
  if (CJsonVariant::GetType(pPublic) == JT_OBJECT) {
    ReadJsonInt(pPublic, "LogLevel", settings.nLogLevel);
    ReadJsonInt(pPublic, "MachInfo", settings.nMachInfo);
    ReadJsonInt(pPublic, "MaxLogSize", settings.nMaxLogSize);
  }
  CJsonVariant::Release(pPublic);
  CJsonVariant::Release(pRoot);
  return settings;
}

bool CoreCfgFiles::IsEnciphered(LPCSTR lpszPath) {
  char szExt[9] = {};
  clibGetFileExt(lpszPath ? lpszPath : "", szExt, sizeof szExt);
  return strcmp(szExt, "dax") == 0;
}

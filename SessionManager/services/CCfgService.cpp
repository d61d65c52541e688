/*
 * Reads and writes settings for callers through two routes. "SetUserCfg" and "GetUserCfg" work on
 * one fixed file in the user root folder, while "CfgData" takes a JSON request that names the
 * file, the place, the key and the operation. CfgData first parses the request, then finds the
 * configuration through a client or through ResolveHome, and finally reads or writes a single
 * value. File names and folders given in a request are checked before a configuration is created
 * from them.
 */
#include "services/CCfgService.h"

#include "appcore/JsonMembers.h"
#include "appcore/ServiceLogTexts.h"
#include "appcore/XLog.h"

#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <array>
#include <cstring>

using qor::mobile::IAppCore;
using qor::mobile::ILocalCfg;
using qor::mobile::IMBClient;

namespace {

constexpr LPCSTR kUserSetCfg = "UserSetCfg.json";
constexpr LPCSTR kNotFound =
    "\xc5\xe4\xd6\xc3\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc(RelativeName=%s)";  // 配置查找失败(RelativeName=%s)
constexpr LPCSTR kNullText = "<null>";
constexpr int kCodePageGBK = 936;

// Building a std::string from a null pointer is undefined, so null is read as empty text.
std::string Text(LPCSTR lpsz) { return lpsz ? lpsz : ""; }

// A member's text; a missing member reads as the text of a JSON null.
std::string RequestText(CJsonVariant* pRoot, LPCSTR lpszKey, bool& bPresent) {
  const CJsonRef member = jsonmember::Member(pRoot, lpszKey);
  // False for a missing member and for an explicit null, which lets a caller tell both from a
  // member that holds real text.
  bPresent = member && CJsonVariant::GetType(member.get()) != JT_NULL;
  if (!member) return kNullText;
  return CJsonVariant::AsStr(member.get()).GetString();
}

int RequestInt(CJsonVariant* pRoot, LPCSTR lpszKey, int nDefault) {
  const CJsonRef member = jsonmember::Member(pRoot, lpszKey);
  if (!member || CJsonVariant::GetType(member.get()) == JT_NULL) return nDefault;
  return CJsonVariant::AsInteger(member.get());
}

bool RequestBool(CJsonVariant* pRoot, LPCSTR lpszKey, bool bDefault) {
  const CJsonRef member = jsonmember::Member(pRoot, lpszKey);
  if (!member || CJsonVariant::GetType(member.get()) == JT_NULL) return bDefault;
  return CJsonVariant::AsBool(member.get()) != FALSE;
}

// An empty folder stays empty; adding the slash would turn it into the file system root.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

WORD BufferSize(int nSize) { return static_cast<WORD>(nSize); }

}  // namespace

const qor::mobile::DataServiceClassInfo CCfgService::kInfo = {"CCfgService", "CfgService", sizeof(CCfgService), 1,
                                                              &CCfgService::CreateInstance};

CCfgService::CCfgService(IMBClient* pIOwner, IAppCore* pICore) : CDataServiceBase(pIOwner, pICore, "CfgService", 0) {}

qor::mobile::IDataService* CCfgService::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CCfgService(pIOwner, pICore);
}

bool CCfgService::IsPlainFileName(const std::string& name) {
  // kNullText is what RequestText gives for a missing member, so a request without a name is
  // refused here.
  if (name.empty() || name == "." || name == ".." || name == kNullText) return false;
  // A zero byte is refused because the name is passed on through c_str(), which would end there
  // and open a shorter name than the one checked.
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
      name.find('\0') == std::string::npos;
}

ILocalCfg* CCfgService::UserSetCfg() {
  IAppCore* pICore = m_pIAppCore;
  qor::mobile::IAppInfo* pIInfo = pICore ? pICore->GetAppInfo() : nullptr;
  // Null when the core, its application info or the configuration is not available, so callers
  // have to test the result.
  ILocalCfg* pICfg = pIInfo
      ? pICore->CreateLocalCfg(kUserSetCfg, qor::mobile::CfgType_Json, pIInfo->GetUserRootPath(), false)
      : nullptr;
  MLOG_MUST(pICfg != nullptr, "thepDataCfg != NULL");
  return pICfg;
}

int CCfgService::SetOptV(LPCSTR lpszKey, va_list args) {
  // Other keys go to the base class with the argument list still unread.
  if (Text(lpszKey) != "SetUserCfg") return CDataServiceBase::SetOptV(lpszKey, args);
  // The arguments must be read in the order passed: section, key, value, prefix. Section "B" with
  // prefix "A" addresses the path "A/B".
  const std::string section = Text(va_arg(args, LPCSTR));
  const LPCSTR lpszCfgKey = va_arg(args, LPCSTR);
  const LPCSTR lpszValue = va_arg(args, LPCSTR);
  const std::string prefix = Text(va_arg(args, LPCSTR));
  if (ILocalCfg* pICfg = UserSetCfg())
    pICfg->SetString((prefix + "/" + section).c_str(), lpszCfgKey, lpszValue, -1, true);
  return 0;
}

int CCfgService::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = Text(lpszKey);
  if (key == "GetUserCfg") {
    // The order is section, key, default, buffer, size, prefix. The prefix comes last and so is
    // reached only after the others have been read with their right types.
    const std::string section = Text(va_arg(args, LPCSTR));
    const LPCSTR lpszCfgKey = va_arg(args, LPCSTR);
    const LPCSTR lpszDefault = va_arg(args, LPCSTR);
    const LPSTR lpszBuffer = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    const std::string prefix = Text(va_arg(args, LPCSTR));
    ILocalCfg* pICfg = UserSetCfg();
    // When the configuration or the buffer is missing, the buffer is not touched and the result is
    // still 0.
    if (pICfg && lpszBuffer && nSize > 0)
      pICfg->GetStringDef((prefix + "/" + section).c_str(), lpszCfgKey, lpszDefault, lpszBuffer, BufferSize(nSize), -1,
                          false);
    return 0;
  }
  if (key == "CfgData") {
    const LPCSTR lpszText = va_arg(args, LPCSTR);
    const int nLength = va_arg(args, int);
    const LPSTR lpszBuffer = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    return CfgData(lpszText, nLength, lpszBuffer, nSize);
  }
  // Unlike SetOptV, unknown keys are not handed to the base class; they are logged and answered
  // with 1.
  MLOG_WARN(0, servicelog::kKeyUnsupported, key.c_str());
  return 1;
}

bool CCfgService::ResolveHome(const std::string& homeText, bool bGiven, std::string& folder) {
  IAppCore* pICore = m_pIAppCore;
  if (!pICore) return false;
  // No folder in the request means the home folder of the core.
  if (!bGiven) {
    folder = WithSlash(Text(pICore->GetHomePath()));
    return true;
  }
  qor::mobile::IAppInfo* pIInfo = pICore->GetAppInfo();
  // Copied as text at once, with an unavailable folder read as empty.
  const std::array<std::string, 4> roots = {Text(pICore->GetHomePath()), Text(pICore->GetTmpPath()),
                                            Text(pICore->GetUserPath()),
                                            Text(pIInfo ? pIInfo->GetUserRootPath() : nullptr)};
  const std::string wanted = WithSlash(homeText);
  for (const std::string& root : roots) {
    // The requested folder must equal one of the four roots as text, apart from a closing slash:
    // "/data" matches "/data/", but "/data/sub" does not. Empty roots are skipped, since otherwise
    // an empty request would match one of them.
    if (!root.empty() && WithSlash(root) == wanted) {
      folder = wanted;
      return true;
    }
  }
  return false;
}

int CCfgService::CfgData(LPCSTR lpszText, int nLength, LPSTR lpszBuffer, int nSize) {
  // Emptied first, so that a caller finds an empty string after any early return.
  if (lpszBuffer && nSize > 0) lpszBuffer[0] = '\0';
  if (!lpszText || nLength <= 0) return 0;
  // The parser gets the text up to the first zero byte, or nLength bytes if there is none, so a
  // length that counts the terminator does no harm.
  const int nTextLength = static_cast<int>(strnlen(lpszText, static_cast<size_t>(nLength)));
  CJsonVariant* pRoot = CJson::ParseTextLen(lpszText, nTextLength, kCodePageGBK, kCodePageGBK);
  if (!pRoot) return 0;
  // Takes ownership before the type is tested, so the return for a null root releases it too.
  const CJsonRef root(pRoot);
  if (CJsonVariant::GetType(pRoot) == JT_NULL) return 0;
  bool bPresent = false;
  const int nCfgType = RequestInt(pRoot, "CfgType", 0);
  const std::string qorid = RequestText(pRoot, "QORID", bPresent);
  const std::string oper = RequestText(pRoot, "OperActive", bPresent);
  const std::string name = RequestText(pRoot, "RelativeName", bPresent);
  // Kept apart from bPresent, which the later reads overwrite, because ResolveHome needs to know
  // whether a folder was given.
  bool bHomeGiven = false;
  const std::string home = RequestText(pRoot, "CfgHomeType", bHomeGiven);

  ILocalCfg* pICfg = nullptr;
  if (IsPlainFileName(name)) {
    // The folder route needs a QORID that is present and empty. A missing one reads as "<null>",
    // which is not empty, and is looked up as a client.
    if (!qorid.empty()) {
      IMBClient* pIClient = m_pIAppCore ? m_pIAppCore->FindMBClientByQORID(qorid.c_str()) : nullptr;
      MLOG_MUST(pIClient != nullptr, "thepIMBClient != NULL");
      if (pIClient) pICfg = pIClient->CreateUserCfg(name.c_str(), nCfgType, false);
    } else if (std::string folder; ResolveHome(home, bHomeGiven, folder)) {
      // The core needs no test here, because ResolveHome returns false without one.
      pICfg = m_pIAppCore->CreateLocalCfg(name.c_str(), nCfgType, folder.c_str(), false);
    }
  }
  if (!pICfg) {
    MLOG_WARN(0, kNotFound, name.c_str());
    // 1 means that no configuration was obtained; a request that is empty or does not parse has
    // already returned 0.
    return 1;
  }
  const int nIndex = RequestInt(pRoot, "Index", -1);
  const std::string path = RequestText(pRoot, "Path", bPresent);
  const std::string cfgKey = RequestText(pRoot, "Key", bPresent);
  // Any operation other than "Set", a missing one included, is treated as a read.
  if (oper == "Set") {
    const std::string value = RequestText(pRoot, "Value", bPresent);
    // A write is flushed unless the request says otherwise, while a read does not reload unless
    // asked to.
    pICfg->SetString(path.c_str(), cfgKey.c_str(), value.c_str(), nIndex, RequestBool(pRoot, "Flush", true));
  } else if (lpszBuffer && nSize > 0) {
    pICfg->GetString(path.c_str(), cfgKey.c_str(), lpszBuffer, BufferSize(nSize), nIndex,
                     RequestBool(pRoot, "Reload", false));
  }
  return 0;
}

/*
 * Keeps a location in two places, a configuration section and a set of fixed buffers. LocateByIP
 * asks one web service and then the other, and writes the result to the section; ReloadLocation
 * copies the section into the buffers on each login, and GetOptV and GetUpdateTime read them. A
 * lookup is therefore not visible to getters until the next reload. The mutex m_csFields guards
 * the buffers and the update time, not the configuration object.
 */
#include "services/CCacheUserInfo.h"

#include "appcore/CfgValueText.h"
#include "appcore/HttpOneShot.h"
#include "appcore/JsonMembers.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"

#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <cstdio>
#include <cstring>

using qor::mobile::IAppCore;
using qor::mobile::ILocalCfg;
using qor::mobile::IMBClient;

namespace {

constexpr LPCSTR kDataCache = "datacache.json";
constexpr LPCSTR kRegion = "Region";
constexpr int kLocateCodePage = 936;
constexpr LPCSTR kUpdated = "\xcd\xa8\xb9\xfd"
                            "IP\xb8\xfc\xd0\xc2\xce\xbb\xd6\xc3\xd0\xc5\xcf\xa2(%s)";  // 通过IP更新位置信息(%s)
constexpr LPCSTR kLocateFailed =
    "\xbb\xf1\xc8\xa1\xce\xbb\xd6\xc3\xd0\xc5\xcf\xa2\xd2\xec\xb3\xa3!";  // 获取位置信息异常!
constexpr LPCSTR kProvinceChar = "\xca\xa1";  // 省
constexpr LPCSTR kCityChar = "\xca\xd0";  // 市
constexpr size_t kCountryMax = 31;

// Without a configuration the default is returned as it stands; a stored value has to fit the
// 1024-byte buffer.
std::string SettingText(ILocalCfg* pICfg, LPCSTR lpszKey, LPCSTR lpszDefault) {
  if (!pICfg) return lpszDefault;
  char szValue[1024] = {};
  pICfg->GetStringDef("IPLocate", lpszKey, lpszDefault, szValue, sizeof szValue, -1, false);
  return szValue;
}

// The result is the answer's length; the lookups take 0 or less as a failure.
int DefaultHttpGet(const std::string& base, const std::string& path, std::string& answer) {
  return HttpGetText(base, path, nullptr, answer);
}

// The answer as JSON after the UTF-8 to GBK step; null when it does not parse.
CJsonVariant* ParseAnswer(const std::string& answer) {
  const std::string gbk = StrUtf8ToGbk(answer);
  CJsonVariant* pRoot =
      CJson::ParseTextLen(gbk.c_str(), static_cast<int>(gbk.size()), kLocateCodePage, kLocateCodePage);
  // A root of type null is released here because no CJsonRef owns it yet. A root that is returned
  // passes to the caller, who must release it.
  if (pRoot && CJsonVariant::GetType(pRoot) == JT_NULL) {
    CJsonVariant::Release(pRoot);
    return nullptr;
  }
  return pRoot;
}

std::string LocateText(CJsonVariant* pObject, LPCSTR lpszKey) {
  const CJsonRef member = jsonmember::Member(pObject, lpszKey);
  // The text is copied into a std::string before the member reference ends; a missing member gives
  // an empty string.
  return member ? std::string(CJsonVariant::AsStr(member.get(), TRUE).GetString()) : std::string();
}

// The GBK text without any occurrence of the two-byte character, walking whole characters
// so that no trail byte is mistaken for a lead byte.
std::string WithoutGbkChar(const std::string& text, LPCSTR lpszChar) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // A lead byte at the very end has no partner, so it is copied as a single byte and nothing is
    // read past the text.
    const bool bDouble = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size();
    const size_t n = bDouble ? 2 : 1;
    // Every occurrence goes, not just a closing one. With the bytes B6 CA A1 AB the walk sees the
    // pairs B6 CA and A1 AB and keeps both, where a plain search would find CA A1 in the middle.
    if (!(bDouble && text[i] == lpszChar[0] && text[i + 1] == lpszChar[1])) out.append(text, i, n);
    i += n;
  }
  return out;
}

time_t ParseLocalTime(const std::string& text) {
  struct tm parts = {};
  int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
  char cEnd = 0;
  // The trailing %c detects extra text: a complete time converts exactly 6 fields, one followed by
  // another character gives 7, and a short or empty text gives fewer. Anything but 6 is refused as
  // 0.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond,
                  &cEnd) != 6)
    return 0;
  // Checked before mktime, which would not refuse a month of 13 but carry it over into the next
  // year. Second 60 is let through for leap seconds.
  if (nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour > 23 || nMinute > 59 || nSecond > 60) return 0;
  // struct tm counts years from 1900 and months from 0.
  parts.tm_year = nYear - 1900;
  parts.tm_mon = nMonth - 1;
  parts.tm_mday = nDay;
  parts.tm_hour = nHour;
  parts.tm_min = nMinute;
  parts.tm_sec = nSecond;
  // -1 lets mktime work out whether summer time applies, as the text does not say.
  parts.tm_isdst = -1;
  const time_t t = mktime(&parts);
  // 0 stands for "no valid time" throughout, so the error value of mktime is mapped to it.
  return t == static_cast<time_t>(-1) ? 0 : t;
}

std::string LocalTimeText(time_t t) {
  struct tm parts = {};
  localtime_r(&t, &parts);
  // Room for any int the fields may hold, so the text is never cut.
  char szText[80] = {};
  // Must keep the layout that ParseLocalTime reads, since Stamp stores this text and
  // ReloadLocation parses it back.
  std::snprintf(szText, sizeof szText, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return szText;
}

}  // namespace

const qor::mobile::DataServiceClassInfo CCacheUserInfo::kInfo = {
    "CCacheUserInfo", "CacheUserInfo", sizeof(CCacheUserInfo), 1, &CCacheUserInfo::CreateInstance};

// An empty httpGet falls back to the real GET, while a caller may pass its own function to run the
// lookup without a network.
CCacheUserInfo::CCacheUserInfo(IMBClient* pIOwner, IAppCore* pICore, HttpGet httpGet)
    : CDataServiceBase(pIOwner, pICore, "CacheUserInfo", 0),
      m_httpGet(httpGet ? std::move(httpGet) : HttpGet(&DefaultHttpGet)) {
  // Without a core both addresses stay empty, so neither service is asked.
  if (!pICore) return;
  ILocalCfg* pISystem = pICore->GetSystemCfg();
  m_strFirstURL = SettingText(pISystem, "FirstURL", "");
  m_strSecondURL = SettingText(pISystem, "SecondURL", "");
  m_strSecondKey = SettingText(pISystem, "SecondKey", kDefaultSecondKey);
  // Hooked last, when the settings are already in place for any event that follows.
  pICore->AddEventHook(this);
}

CCacheUserInfo::~CCacheUserInfo() {
  // Removes what the constructor hooked; otherwise the core would go on calling a destroyed
  // object.
  if (m_pIAppCore) m_pIAppCore->RemoveEventHook(this);
}

qor::mobile::IDataService* CCacheUserInfo::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CCacheUserInfo(pIOwner, pICore);
}

int CCacheUserInfo::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  const char* pField = nullptr;
  if (key == "Country") pField = m_szCountry;
  if (key == "Region") pField = m_szRegion;
  if (key == "City") pField = m_szCity;
  if (key == "ISP") pField = m_szISP;
  // An unknown key goes to the base class before any argument is read, so the base still finds the
  // list at its start.
  if (!pField) return CDataServiceBase::GetOptV(lpszKey, args);
  const LPSTR lpszBuffer = va_arg(args, LPSTR);
  const int nSize = va_arg(args, int);
  std::lock_guard<std::mutex> lock(m_csFields);
  // The value is cut to nSize - 1 characters plus the closing zero. The call returns 1 even when
  // there is no usable buffer.
  if (lpszBuffer && nSize > 0) std::snprintf(lpszBuffer, static_cast<size_t>(nSize), "%s", pField);
  return 1;
}

int CCacheUserInfo::OnSessionLoginSuccess(qor::mobile::ISession*) {
  ReloadLocation();
  return 0;
}

time_t CCacheUserInfo::GetUpdateTime() {
  std::lock_guard<std::mutex> lock(m_csFields);
  return m_tUpdateTime;
}

void CCacheUserInfo::ReloadLocation() {
  ILocalCfg* pICfg = m_pIAppCore
      ? m_pIAppCore->CreateLocalCfg(kDataCache, qor::mobile::CfgType_Json, m_pIAppCore->GetTmpPath(), false)
      : nullptr;
  MLOG_MUST(pICfg != nullptr, "thepDataCacheCfg != NULL");
  if (!pICfg) return;
  // Starts out empty, so a time that is not filled in parses to 0.
  char szTime[32] = {};
  pICfg->GetString(kRegion, "UpdateTime", szTime, sizeof szTime, -1, false);
  // Held over all the fields, so a getter cannot read a half-copied text. Getters fetch one field
  // per call, though, so two calls may fall on either side of a reload.
  std::lock_guard<std::mutex> lock(m_csFields);
  m_tUpdateTime = ParseLocalTime(szTime);
  pICfg->GetString(kRegion, "country", m_szCountry, sizeof m_szCountry, -1, false);
  pICfg->GetString(kRegion, "region", m_szRegion, sizeof m_szRegion, -1, false);
  pICfg->GetString(kRegion, "city", m_szCity, sizeof m_szCity, -1, false);
  pICfg->GetString(kRegion, "isp", m_szISP, sizeof m_szISP, -1, false);
}

// The last step of both lookups. Its write passes true as the flush argument where the earlier
// ones pass false, so the section is flushed once, when it is complete.
void CCacheUserInfo::Stamp(ILocalCfg* pICfg, const std::string& answer) {
  pICfg->SetString(kRegion, "UpdateTime", LocalTimeText(std::time(nullptr)).c_str(), -1, true);
  if (m_pIAppCore) m_pIAppCore->KillTimer(m_nLocateTimerID);
  MLOG_INFO(0, kUpdated, answer.c_str());
}

bool CCacheUserInfo::TryFirst(ILocalCfg* pICfg) {
  if (m_strFirstURL.empty()) return false;
  std::string answer;
  // The configuration is left alone until an answer has arrived and parsed, so a failed request
  // keeps the earlier location.
  if (m_httpGet(m_strFirstURL, "/service/getIpInfo.php?ip=" + m_strIP, answer) <= 0) return false;
  CJsonVariant* pRoot = ParseAnswer(answer);
  if (!pRoot) return false;
  // Takes over the root, which is then released on every way out, exceptions included.
  const CJsonRef root(pRoot);
  const CJsonRef data = jsonmember::Member(pRoot, "data");
  pICfg->SetString(kRegion, "country", LocateText(data.get(), "country_id").c_str(), -1, false);
  pICfg->SetString(kRegion, "region", LocateText(data.get(), "region").c_str(), -1, false);
  pICfg->SetString(kRegion, "city", LocateText(data.get(), "city").c_str(), -1, false);
  pICfg->SetString(kRegion, "isp", LocateText(data.get(), "isp").c_str(), -1, false);
  // Records which service supplied the location.
  pICfg->SetString(kRegion, "org", kFirstOrg, -1, false);
  Stamp(pICfg, answer);
  return true;
}

bool CCacheUserInfo::TrySecond(ILocalCfg* pICfg) {
  if (m_strSecondURL.empty()) return false;
  std::string answer;
  if (m_httpGet(m_strSecondURL, "/location/ip?ak=" + m_strSecondKey + "&ip=" + m_strIP, answer) <= 0) return false;
  CJsonVariant* pRoot = ParseAnswer(answer);
  if (!pRoot) return false;
  const CJsonRef root(pRoot);
  const CJsonRef status = jsonmember::Member(pRoot, "status");
  // Status 2 counts as a refusal and is tested before the first write; other values go on.
  if (status && CJsonVariant::AsInteger(status.get()) == 2) return false;
  std::string country = LocateText(pRoot, "address");
  // Keeps the part before the first bar: "CN|A|B" gives "CN". Without a bar, find returns npos and
  // the whole text stays. Either way at most 31 bytes are kept.
  country = country.substr(0, country.find('|')).substr(0, kCountryMax);
  const CJsonRef content = jsonmember::Member(pRoot, "content");
  const CJsonRef detail = jsonmember::Member(content.get(), "address_detail");
  pICfg->SetString(kRegion, "country", country.c_str(), -1, false);
  pICfg->SetString(kRegion, "region", WithoutGbkChar(LocateText(detail.get(), "province"), kProvinceChar).c_str(), -1,
                   false);
  pICfg->SetString(kRegion, "city", WithoutGbkChar(LocateText(detail.get(), "city"), kCityChar).c_str(), -1, false);
  // Written empty on purpose, so that no operator stored by the first service stays next to this
  // location.
  pICfg->SetString(kRegion, "isp", "", -1, false);
  pICfg->SetString(kRegion, "org", kSecondOrg, -1, false);
  Stamp(pICfg, answer);
  return true;
}

bool CCacheUserInfo::LocateByIP(ILocalCfg* pICacheCfg) {
  if (!pICacheCfg) return false;
  try {
    // Each service has its own try block, so an exception in the first is logged and the second
    // still gets its turn. Both write the same keys, so the second replaces whatever the first had
    // already written.
    if (TryFirst(pICacheCfg)) return true;
  } catch (...) {
    MLOG_ERR(0, "%s", kLocateFailed);
  }
  try {
    return TrySecond(pICacheCfg);
  } catch (...) {
    MLOG_ERR(0, "%s", kLocateFailed);
  }
  return false;
}

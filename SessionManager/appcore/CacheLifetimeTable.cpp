#include "appcore/CacheLifetimeTable.h"

#include "clib/ClibTextUtil.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int64_t kDefaultLifetimeMs = 2000;
constexpr int kMaxItem = 64;  // one "key,ms" item, terminator included

}  // namespace

CacheLifetimeTable::CacheLifetimeTable()
    : m_mapLifetime{{"CTAJob_Redirect.*", 2000},
                    {"4630", 600000},
                    {"4631", 600000},
                    {"4632", 10000},
                    {"4633", 600000},
                    {"4640", 30000},
                    {"4641", 30000},
                    {"4650", 3000},
                    {"4651", 4000},
                    {"4652", 5000},
                    {"4653", 5000},
                    {"4654", 30000},
                    {"4655", 3000},
                    {"4657", 30000},
                    {"4658", 600000},
                    {"4659", 600000},
                    {"4668", 120000},
                    {"4669", 5000},
                    {"4670", 30000}} {}

void CacheLifetimeTable::ApplyNeedCache(const std::string& strNeedCache) {
  for (int n = 1;; ++n) {
    char szItem[kMaxItem] = {};
    clibGetField(strNeedCache.c_str(), szItem, sizeof szItem, n, ';');
    if (szItem[0] == '\0') break;
    char szKey[kMaxItem] = {};
    char szLifetime[kMaxItem] = {};
    clibGetField(szItem, szKey, sizeof szKey, 1, ',');
    clibGetField(szItem, szLifetime, sizeof szLifetime, 2, ',');
    m_mapLifetime[szKey] = std::atol(szLifetime);
  }
}

std::string CacheLifetimeTable::ConvertedKey(const std::string& strFuncKey) {
  std::string strKey = strFuncKey;
  std::replace(strKey.begin(), strKey.end(), ':', '.');
  return strKey;
}

std::string CacheLifetimeTable::PrefixPattern(const std::string& strFuncKey) {
  const std::string strKey = ConvertedKey(strFuncKey);
  const size_t nDot = strKey.find('.');
  return (nDot == std::string::npos ? std::string() : strKey.substr(0, nDot)) + ".*";
}

bool CacheLifetimeTable::Find(const std::string& strKey, int64_t& nLifetime) const {
  const auto it = m_mapLifetime.find(strKey);
  if (it == m_mapLifetime.end()) return false;
  nLifetime = it->second;
  return true;
}

bool CacheLifetimeTable::IsCacheFunc(const std::string& strFuncKey) const {
  return m_mapLifetime.count(ConvertedKey(strFuncKey)) > 0 || m_mapLifetime.count(PrefixPattern(strFuncKey)) > 0;
}

int64_t CacheLifetimeTable::LifetimeOf(const std::string& strFuncKey, bool bRedirectJob) const {
  const std::string strKey = ConvertedKey(strFuncKey);
  const size_t nDot = strKey.find('.');
  const std::string strSecond = bRedirectJob    ? std::string("CTAJob_Redirect.*")
      : (nDot != std::string::npos && nDot > 0) ? PrefixPattern(strFuncKey)
                                                : strKey;
  int64_t nLifetime = 0;
  if (!Find(strKey, nLifetime)) Find(strSecond, nLifetime);
  return nLifetime == 0 ? kDefaultLifetimeMs : nLifetime;
}

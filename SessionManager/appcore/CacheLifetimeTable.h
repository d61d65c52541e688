#pragma once
// How long a stored answer of the request cache counts as fresh, by function key: the built-in
// table, then the "NeedCache" items of the system configuration ("key,ms;key,ms"). Named
// queries are keyed with "." for ":"; "prefix.*" covers every name under that prefix. Not
// locked: the owner serialises changes and lookups.

#include <cstdint>
#include <map>
#include <string>

class CacheLifetimeTable {
 public:
  CacheLifetimeTable();

  // Items from the first until an empty one; each replaces the entry of its key.
  void ApplyNeedCache(const std::string& strNeedCache);

  // ":" replaced by ".".
  static std::string ConvertedKey(const std::string& strFuncKey);
  // The text before the first "." of the converted key, then ".*" (".*" without a ".").
  static std::string PrefixPattern(const std::string& strFuncKey);

  // The table holds the converted key or its prefix pattern.
  bool IsCacheFunc(const std::string& strFuncKey) const;
  // The lifetime for expiry in milliseconds; 2000 when no candidate key has a non-zero entry.
  int64_t LifetimeOf(const std::string& strFuncKey, bool bRedirectJob) const;

  bool Find(const std::string& strKey, int64_t& nLifetime) const;

 private:
  std::map<std::string, int64_t> m_mapLifetime;
};

#include "clib/ClibSplitContainers.h"

#include "clib/ClibBlanks.h"

#include <cstring>
#include <string>

namespace {

// Calls take(piece) for every trimmed piece, pieces cut to their first 4095 characters.
template <typename Take>
void ForEachPiece(LPCSTR lpszText, LPCSTR lpszSep, Take take) {
  size_t sepLen = lpszSep ? std::strlen(lpszSep) : 0;
  const char* p = lpszText ? lpszText : "";
  for (;;) {
    const char* hit = sepLen ? std::strstr(p, lpszSep) : nullptr;
    size_t len = hit ? static_cast<size_t>(hit - p) : std::strlen(p);
    take(clib::detail::TrimBlanks(std::string_view(p, len < 4095 ? len : 4095)));
    if (!hit) return;
    p = hit + sepLen;
  }
}

void SplitPair(const std::string& piece, LPCSTR lpszPairSep, std::string& key, std::string& value) {
  size_t at = lpszPairSep && *lpszPairSep ? piece.find(lpszPairSep) : std::string::npos;
  if (at == std::string::npos) {
    key = piece;
    value.clear();
  } else {
    key = piece.substr(0, at);
    value = piece.substr(at + std::strlen(lpszPairSep));
  }
}

void Append(TClibArray<TClibStr>& arr, const std::string& s) { arr.SetAtGrow(arr.GetSize(), s.c_str()); }
void Append(TClibList<TClibStr>& list, const std::string& s) { list.AddTail(s.c_str()); }

}  // namespace

void clibSplitStrToArray(LPCSTR lpszText, LPCSTR lpszSep, TClibArray<TClibStr>& arr) {
  arr.SetSize(0);
  if (!lpszText || !*lpszText) return;
  ForEachPiece(lpszText, lpszSep, [&](const std::string& s) { Append(arr, s); });
}

void clibSplitStrToList(LPCSTR lpszText, LPCSTR lpszSep, TClibList<TClibStr>& list) {
  list.RemoveAll();
  ForEachPiece(lpszText, lpszSep, [&](const std::string& s) { Append(list, s); });
}

void clibSplitStrToArrays(LPCSTR lpszText, LPCSTR lpszSep, LPCSTR lpszPairSep, TClibArray<TClibStr>& keys,
                          TClibArray<TClibStr>& values) {
  keys.SetSize(0);
  values.SetSize(0);
  if (!lpszText || !*lpszText) return;
  std::string key, value;
  ForEachPiece(lpszText, lpszSep, [&](const std::string& s) {
    SplitPair(s, lpszPairSep, key, value);
    Append(keys, key);
    Append(values, value);
  });
}

void clibSplitStrToLists(LPCSTR lpszText, LPCSTR lpszSep, LPCSTR lpszPairSep, TClibList<TClibStr>& keys,
                         TClibList<TClibStr>& values) {
  keys.RemoveAll();
  values.RemoveAll();
  if (!lpszText || !*lpszText) return;
  std::string key, value;
  ForEachPiece(lpszText, lpszSep, [&](const std::string& s) {
    SplitPair(s, lpszPairSep, key, value);
    Append(keys, key);
    Append(values, value);
  });
}

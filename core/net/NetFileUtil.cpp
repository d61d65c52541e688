/*
 * Loads and saves whole files and selects numbers by a textual range expression. Both loaders read
 * through one size-limited helper and return malloc memory that the caller releases with
 * FreeFileBuffer. The WORD and DWORD filters share one template, which splits the expression at
 * commas, gathers ranges and then tests each value against them.
 */
#include "net/NetFileUtil.h"

#include "clib/ClibFileWrite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// 64 MiB; a larger file is refused, not cut.
constexpr long kMaxLoadBytes = 64L << 20;

// The size comes from seeking to the end, so a file that cannot be seeked fails. An empty file
// succeeds with no bytes.
bool ReadWhole(LPCSTR lpszPath, std::vector<BYTE>* pOut) {
  if (lpszPath == nullptr || *lpszPath == 0) return false;
  FILE* pFile = std::fopen(lpszPath, "rb");
  if (pFile == nullptr) return false;
  bool bOk = std::fseek(pFile, 0, SEEK_END) == 0;
  const long nSize = bOk ? std::ftell(pFile) : -1;
  bOk = bOk && nSize >= 0 && nSize <= kMaxLoadBytes && std::fseek(pFile, 0, SEEK_SET) == 0;
  if (bOk) {
    pOut->resize(static_cast<std::size_t>(nSize));
    bOk = nSize == 0 || std::fread(pOut->data(), 1, pOut->size(), pFile) == pOut->size();
  }
  std::fclose(pFile);
  return bOk;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The value of "<prefix><decimal>", or false.
bool ParsePrefixed(const std::string& token, char cPrefix, DWORD* pValue) {
  // At least one digit must follow the prefix, and a prefix of 0 matches nothing. "A12" with
  // prefix 'A' goes 1, then 1 * 10 + 2 = 12.
  if (cPrefix == 0 || token.size() < 2 || token[0] != cPrefix) return false;
  DWORD v = 0;
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
    v = v * 10 + static_cast<DWORD>(token[i] - '0');
  }
  *pValue = v;
  return true;
}

// With prefix 'A', "+,A3-A5" on {9, 4, 3, 4} gives {3, 4}, and "-,A3-A5" gives {9}. Without a
// leading sign the tokens select as with "+". An empty expression selects nothing.
template <typename T>
int FilterByRange(LPCSTR lpszExpr, char cPrefix, const T* pValues, int nCount, T* pOut, int nCapacity) {
  std::vector<std::string> tokens;
  if (lpszExpr != nullptr) {
    std::string text(lpszExpr);
    std::size_t start = 0;
    while (tokens.size() < 1024) {
      const auto comma = text.find(',', start);
      const std::string token =
          Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (!token.empty()) tokens.push_back(token);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (tokens.empty() || nCount <= 0) return 0;
  // "*" copies the input as it is, keeping order and duplicates, unlike the ranges below.
  if (tokens[0] == "*") {
    if (nCount > nCapacity) return -1;
    std::copy(pValues, pValues + nCount, pOut);
    return nCount;
  }
  bool bExclude = false;
  std::size_t first = 0;
  if (tokens[0] == "-" || tokens[0] == "+") {
    bExclude = tokens[0] == "-";
    first = 1;
  }
  std::vector<std::pair<DWORD, DWORD>> ranges;
  for (std::size_t i = first; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    // A token that does not parse is skipped without an error, so "-" with no usable range
    // excludes nothing. A reversed range such as A5-A3 matches no value.
    const auto dash = token.find('-');
    DWORD lo = 0, hi = 0;
    if (dash == std::string::npos) {
      if (ParsePrefixed(token, cPrefix, &lo)) ranges.emplace_back(lo, lo);
    } else if (token.find('-', dash + 1) == std::string::npos &&
               ParsePrefixed(Trim(token.substr(0, dash)), cPrefix, &lo) &&
               ParsePrefixed(Trim(token.substr(dash + 1)), cPrefix, &hi)) {
      ranges.emplace_back(lo, hi);
    }
  }
  auto selected = [&](DWORD v) {
    for (const auto& r : ranges)
      if (v >= r.first && v <= r.second) return true;
    return false;
  };
  // The set sorts the result and removes duplicates, so the capacity is checked against distinct
  // values.
  std::set<T> result;
  for (int i = 0; i < nCount; ++i)
    if (selected(pValues[i]) != bExclude) result.insert(pValues[i]);
  if (static_cast<int>(result.size()) > nCapacity) return -1;
  std::copy(result.begin(), result.end(), pOut);
  return static_cast<int>(result.size());
}

}  // namespace

char* LoadTextFile(LPCSTR lpszPath, int* pnSize) {
  std::vector<BYTE> bytes;
  ReadWhole(lpszPath, &bytes);
  // Worst case is a file of bare "\n", where each byte becomes two; the extra room holds the
  // terminator.
  auto* pText = static_cast<char*>(std::malloc(bytes.size() * 2 + 2));
  std::size_t n = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a "\n" without a "\r" before it gains one: "a\nb" becomes "a\r\nb", with a reported
    // size of 5, while "\r\n" stays as it is.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) pText[n++] = '\r';
    pText[n++] = static_cast<char>(bytes[i]);
  }
  pText[n] = 0;
  if (pnSize) *pnSize = static_cast<int>(n + 1);
  return pText;
}

BYTE* LoadFile(LPCSTR lpszPath, int* pnSize) {
  if (pnSize) *pnSize = 0;
  std::vector<BYTE> bytes;
  // An empty file gives null just like a failed read, so callers cannot tell the two apart.
  if (!ReadWhole(lpszPath, &bytes) || bytes.empty()) return nullptr;
  auto* pData = static_cast<BYTE*>(std::malloc(bytes.size()));
  std::memcpy(pData, bytes.data(), bytes.size());
  if (pnSize) *pnSize = static_cast<int>(bytes.size());
  return pData;
}

void FreeFileBuffer(void* pBuffer) { std::free(pBuffer); }

BOOL SaveBufferToFile(LPCSTR lpszPath, const void* pData, int nLength) {
  // Null data is accepted with length 0, which asks for an empty file.
  if (lpszPath == nullptr || *lpszPath == 0 || nLength < 0 || (pData == nullptr && nLength > 0)) return FALSE;
  return clibReplaceFile(lpszPath, pData, static_cast<std::size_t>(nLength), 0644) ? TRUE : FALSE;
}

void SortWords(WORD* pValues, int nCount) {
  if (pValues && nCount > 1) std::sort(pValues, pValues + nCount);
}

void SortDWords(DWORD* pValues, int nCount) {
  if (pValues && nCount > 1) std::sort(pValues, pValues + nCount);
}

int FilterWordsByRange(LPCSTR lpszExpr, char cPrefix, const WORD* pValues, int nCount, WORD* pOut, int nCapacity) {
  return FilterByRange(lpszExpr, cPrefix, pValues, nCount, pOut, nCapacity);
}

int FilterDWordsByRange(LPCSTR lpszExpr, char cPrefix, const DWORD* pValues, int nCount, DWORD* pOut, int nCapacity) {
  return FilterByRange(lpszExpr, cPrefix, pValues, nCount, pOut, nCapacity);
}

#include "clib/ClibPath.h"

#include "clib/ClibBlanks.h"
#include "clib/ClibCompat.h"
#include "clib/ClibTextUtil.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using clib::detail::IsBlank;
using clib::detail::kPathMax;

namespace {

void CopyOut(const std::string& s, LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return;
  size_t n = std::min(s.size(), static_cast<size_t>(nSize - 1));
  std::memcpy(lpszOut, s.data(), n);
  lpszOut[n] = '\0';
}

bool IsSep(char c) { return c == '/' || c == '\\'; }
std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

int LastSep(LPCSTR p) {
  int at = -1;
  for (int i = 0; p[i]; ++i)
    if (IsSep(p[i])) at = i;
  return at;
}

bool IsDotSegment(const std::string& s) { return !s.empty() && s.find_first_not_of('.') == std::string::npos; }

// '\' to '/', runs of '/' collapsed, dot segments resolved; a network path's server part
// is left alone. A dot segment that cannot climb further, or ends the path, stays.
std::string NormaliseResolved(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  std::string root;
  size_t at = 0;
  if (s.compare(0, 2, "//") == 0) {
    size_t end = s.find('/', 2);
    if (end == std::string::npos) return s;
    root = s.substr(0, end + 1);
    at = end + 1;
  } else if (!s.empty() && s[0] == '/') {
    root = "/";
    at = 1;
  }
  std::string rest = s.substr(at);
  bool endsWithSep = !rest.empty() && rest.back() == '/';
  std::vector<std::string> parts;
  size_t b = 0;
  while (b <= rest.size()) {
    size_t e = rest.find('/', b);
    if (e == std::string::npos) e = rest.size();
    if (e > b) parts.push_back(rest.substr(b, e - b));
    b = e + 1;
  }
  std::vector<std::string> out;
  std::vector<bool> climbable;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& seg = parts[i];
    bool final = i + 1 == parts.size() && !endsWithSep;
    if (!IsDotSegment(seg) || final) {
      out.push_back(seg);
      climbable.push_back(!IsDotSegment(seg));
      continue;
    }
    if (seg.size() == 1) continue;
    size_t up = seg.size() - 1;
    size_t avail = 0;
    while (avail < out.size() && climbable[out.size() - 1 - avail]) ++avail;
    if (avail >= up) {
      out.resize(out.size() - up);
      climbable.resize(climbable.size() - up);
    } else {
      out.push_back(seg);
      climbable.push_back(false);
    }
  }
  std::string result = root;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  if (endsWithSep && !out.empty()) result += '/';
  return result;
}

}  // namespace

LPSTR clibGetModuleDir(HMODULE hModule, LPSTR lpszOut, int nSize) {
  static char sBuffer[MAX_PATH];
  if (!lpszOut) {
    lpszOut = sBuffer;
    nSize = MAX_PATH;
  }
  if (nSize <= 0) return lpszOut;
  char path[MAX_PATH] = {};
  GetModuleFileName(hModule, path, sizeof(path));
  int cut = LastSep(path);
  path[cut + 1] = '\0';
  CopyOut(path, lpszOut, nSize);
  return lpszOut;
}

LPSTR clibResolveModulePath(LPCSTR lpszName, LPSTR lpszOut, int nSize) {
  char base[MAX_PATH];
  clibGetModuleDir(nullptr, base, sizeof(base));
  return clibResolvePathFrom(lpszName, base, lpszOut, nSize);
}

LPSTR clibResolvePathFrom(LPCSTR lpszName, LPCSTR lpszBase, LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return lpszOut;
  std::string base = lpszBase ? lpszBase : "";
  std::string name = Trimmed(lpszName ? lpszName : "");
  if (name.size() > static_cast<size_t>(nSize - 1)) name.resize(static_cast<size_t>(nSize - 1));
  name = Trimmed(name);
  if (name.size() > 1 && name.front() == '"' && name.back() == '"') name = Trimmed(name.substr(1, name.size() - 2));
  // Spaces next to path punctuation go: 'a / b' is 'a/b'.
  static const char kPunct[] = "/\\:?\";|<>";
  std::string packed;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == ' ') {
      size_t j = i;
      while (j < name.size() && name[j] == ' ') ++j;
      bool before = j < name.size() && std::strchr(kPunct, name[j]);
      bool after = !packed.empty() && std::strchr(kPunct, packed.back());
      if (before || after) {
        i = j - 1;
        continue;
      }
    }
    packed += c;
  }
  name = Trimmed(packed);

  std::string full;
  bool network = name.compare(0, 2, "//") == 0 || name.compare(0, 2, "\\\\") == 0;
  if (name.empty()) {
    full.clear();
  } else if (network || name.find(':') != std::string::npos) {
    full = name;
  } else if (name[0] == '.') {
    full = base + name;
  } else if (IsSep(name[0])) {
    bool baseNetwork = base.size() > 2 && IsSep(base[0]) && IsSep(base[1]);
    if (baseNetwork) {
      size_t end = 2;
      while (end < base.size() && !IsSep(base[end])) ++end;
      full = base.substr(0, std::min(end + 1, base.size())) + name.substr(1);
      if (end >= base.size()) full = base + name;
    } else {
      full = name;
    }
  } else {
    full = base + name;
  }
  if (full.size() > kPathMax) full.resize(kPathMax);
  if (full.empty()) {
    lpszOut[0] = '\0';
    return lpszOut;
  }
  CopyOut(NormaliseResolved(full), lpszOut, nSize);
  return lpszOut;
}

LPSTR clibTrimBlanks(LPSTR lpszText) {
  if (!lpszText || !*lpszText) return lpszText;
  size_t n = std::strlen(lpszText);
  size_t b = 0;
  while (b < n && IsBlank(lpszText[b])) ++b;
  if (b == n) {
    lpszText[1] = '\0';  // blanks only: the first one stays
    return lpszText;
  }
  size_t e = n;
  while (e > b && IsBlank(lpszText[e - 1])) --e;
  std::memmove(lpszText, lpszText + b, e - b);
  lpszText[e - b] = '\0';
  return lpszText;
}

LPSTR clibGetFilePath(LPCSTR lpszPath, LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return lpszOut;
  if (!lpszPath) {
    lpszOut[0] = '\0';
    return lpszOut;
  }
  int cut = LastSep(lpszPath);
  CopyOut(std::string(lpszPath, static_cast<size_t>(cut + 1)), lpszOut, nSize);
  return lpszOut;
}

LPSTR clibGetFileName(LPCSTR lpszPath, LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return lpszOut;
  if (!lpszPath) {
    lpszOut[0] = '\0';
    return lpszOut;
  }
  CopyOut(lpszPath + LastSep(lpszPath) + 1, lpszOut, nSize);
  return lpszOut;
}

LPSTR clibGetFileTitle(LPCSTR lpszPath, LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return lpszOut;
  std::string name = lpszPath ? lpszPath + LastSep(lpszPath) + 1 : "";
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  CopyOut(name, lpszOut, nSize);
  return lpszOut;
}

LPSTR clibGetFileExt(LPCSTR lpszPath, LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return lpszOut;
  std::string name = lpszPath ? lpszPath + LastSep(lpszPath) + 1 : "";
  size_t dot = name.rfind('.');
  CopyOut(dot == std::string::npos ? std::string() : name.substr(dot + 1), lpszOut, nSize);
  return lpszOut;
}

LPSTR clibMakeDirText(LPSTR lpszPath, int nSize) {
  if (!lpszPath || nSize <= 0) return lpszPath;
  clibNormalizePath(lpszPath, nSize);
  size_t n = std::strlen(lpszPath);
  if (n > 0 && lpszPath[n - 1] != '/' && n + 1 < static_cast<size_t>(nSize)) {
    lpszPath[n] = '/';
    lpszPath[n + 1] = '\0';
  }
  return lpszPath;
}

LPSTR clibParentDirText(LPSTR lpszPath, int nSize) {
  if (!lpszPath || nSize <= 0) return lpszPath;
  int cut = LastSep(lpszPath);
  if (cut >= 0) lpszPath[cut] = '\0';
  return clibMakeDirText(lpszPath, nSize);
}

BOOL clibStrEndsWithChar(LPCSTR lpszText, char ch) {
  if (!lpszText || !*lpszText) return FALSE;
  return lpszText[std::strlen(lpszText) - 1] == ch;
}

BOOL clibIsStrEmpty(LPCSTR lpszText) { return !lpszText || !*lpszText; }

namespace {

std::string WithSeparator(LPCSTR p, char sep) {
  std::string s = p ? p : "";
  for (char& c : s)
    if (IsSep(c)) c = sep;
  return s;
}

bool HasDrive(const std::string& s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool IsAbsolute(const std::string& s, char sep, bool bWindows) {
  if (s.size() >= 2 && s[0] == sep && s[1] == sep) return true;
  if (bWindows) return HasDrive(s);
  return !s.empty() && s[0] == sep;
}

bool Canonicalize(const std::string& s, char sep, bool bWindows, std::string& out) {
  if (!IsAbsolute(s, sep, bWindows)) return false;
  std::string root;
  size_t at;
  if (s.size() >= 2 && s[0] == sep && s[1] == sep) {
    root = std::string(2, sep);
    at = 2;
  } else if (bWindows) {
    root = s.substr(0, 2) + sep;
    at = s.size() > 2 && s[2] == sep ? 3 : 2;
  } else {
    root = std::string(1, sep);
    at = 1;
  }
  std::string rest = s.substr(at);
  bool endsWithSep = !rest.empty() && rest.back() == sep;
  std::vector<std::string> segs;
  size_t b = 0;
  while (b <= rest.size()) {
    size_t e = rest.find(sep, b);
    if (e == std::string::npos) e = rest.size();
    std::string seg = Trimmed(rest.substr(b, e - b));
    bool final = e == rest.size() && !endsWithSep;
    b = e + 1;
    if (seg.empty()) continue;
    if (IsDotSegment(seg) && final) {
      segs.push_back(seg);
      continue;
    }
    if (seg == ".") continue;
    if (IsDotSegment(seg)) {
      size_t up = seg.size() - 1;
      if (segs.size() < up) return false;
      segs.resize(segs.size() - up);
      continue;
    }
    segs.push_back(seg);
  }
  out = root;
  for (size_t i = 0; i < segs.size(); ++i) {
    if (i) out += sep;
    out += segs[i];
  }
  if (endsWithSep && !segs.empty()) out += sep;
  return true;
}

}  // namespace

BOOL clibCanonicalizePath(LPCSTR lpszPath, LPSTR lpszOut, int nSize, BOOL bWindows) {
  if (!lpszPath || !lpszOut || nSize <= 0) return FALSE;
  char sep = bWindows ? '\\' : '/';
  std::string out;
  if (!Canonicalize(WithSeparator(lpszPath, sep), sep, bWindows, out)) return FALSE;
  CopyOut(out, lpszOut, nSize);
  return TRUE;
}

BOOL clibCombinePath(LPSTR lpszPath, int nSize, LPCSTR lpszBase, BOOL bWindows) {
  if (!lpszPath || nSize <= 0) return FALSE;
  char sep = bWindows ? '\\' : '/';
  std::string path = WithSeparator(lpszPath, sep);
  std::string base = WithSeparator(lpszBase, sep);
  std::string joined;
  if (IsAbsolute(path, sep, bWindows)) {
    joined = path;
  } else if (base.empty()) {
    return FALSE;
  } else if (!bWindows) {
    if (base.back() != sep) return FALSE;
    joined = base + path;
  } else if (!path.empty() && path[0] == sep) {
    if (!HasDrive(base)) return FALSE;
    joined = base.substr(0, 2) + path;
  } else {
    if (base.back() != sep || !(base.size() == 1 || base[1] == ':')) return FALSE;
    joined = base + path;
  }
  std::string out;
  if (!Canonicalize(joined, sep, bWindows, out)) return FALSE;
  CopyOut(out, lpszPath, nSize);
  return TRUE;
}

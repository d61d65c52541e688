#include "clib/CProfileAccess.h"

#include "clib/CAutoLock.h"
#include "clib/ClibCopyCut.h"
#include "clib/ClibFileWrite.h"
#include "clib/ClibHexDigit.h"
#include "clib/CGlobalDirInitilizer.h"
#include "clib/ClibPath.h"
#include "clib/ClibVerify.h"

#include "foundation/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using clib::detail::CopyCut;
using clib::detail::HexValue;

namespace {

using Entry = CProfileAccess::Entry;
using Section = CProfileAccess::Section;
using CachedFile = CProfileAccess::CachedFile;

bool IsWhiteOrEofMark(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
}

std::string TrimWhiteLeft(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && IsWhiteOrEofMark(s[b])) ++b;
  return s.substr(b);
}
std::string TrimWhiteRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && IsWhiteOrEofMark(s[e - 1])) --e;
  return s.substr(0, e);
}
std::string TrimWhite(const std::string& s) { return TrimWhiteLeft(TrimWhiteRight(s)); }

// Names compare as the case mappings see them: ASCII letters without regard to case, both
// bytes of a GBK character exactly (its trail byte may look like a letter).
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (clibIsLeadByte(ca) && i + 1 < a.size() && a[i + 1] != '\0') {
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (lower(ca) != lower(cb)) return false;
  }
  return true;
}

bool HasLineBreak(LPCSTR p) { return p && std::strpbrk(p, "\r\n") != nullptr; }

// Modification time in nanoseconds; 0 when the file cannot be examined.
INT64 ModifiedTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return static_cast<INT64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The file's text, read with the cap every settings reader uses; a missing file is made
// empty when bCreate. False when there is none, or when it cannot be read or is too large:
// such a file is never taken as empty, so a later write cannot replace its contents.
bool ReadOrCreate(const std::string& path, bool bCreate, std::string& text) {
  std::error_code error;
  if (auto bytes = platform::FileIO::readFile(path, platform::FileIO::kDefaultMaxBytes, error)) {
    text.assign(bytes->begin(), bytes->end());
    return true;
  }
  if (!bCreate || error != std::errc::no_such_file_or_directory) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

Section* FindSection(CachedFile& f, LPCSTR lpszSection) {
  std::string name = TrimWhite(lpszSection ? lpszSection : "");
  for (Section& s : f.sections)
    if (s.hasHeader && !s.name.empty() && SameName(s.name, name)) return &s;
  return nullptr;
}

Entry* FindEntry(Section& s, LPCSTR lpszKey) {
  std::string name = TrimWhite(lpszKey ? lpszKey : "");
  for (Entry& e : s.entries)
    if (!e.verbatim && SameName(e.name, name)) return &e;
  return nullptr;
}

// Names each followed by a NUL and one more NUL; a list that does not fit is cut so that
// its last piece and two NULs end the buffer exactly, and nSize - 2 is answered.
DWORD StoreList(const std::vector<std::string>& items, LPSTR out, DWORD nSize) {
  if (!out || nSize == 0) return 0;
  if (nSize == 1) {
    out[0] = '\0';
    return 0;
  }
  std::string list;
  for (const std::string& s : items) {
    list += s;
    list += '\0';
  }
  if (list.size() + 1 <= nSize) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    if (list.empty() && nSize >= 2) out[1] = '\0';
    return static_cast<DWORD>(list.size());
  }
  std::memcpy(out, list.data(), nSize - 2);
  out[nSize - 2] = '\0';
  out[nSize - 1] = '\0';
  return nSize - 2;
}

std::string Unquoted(const std::string& s) {
  if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

std::string CProfileAccess::Serialise(const CachedFile& f) {
  std::string text;
  if (f.utf8Mark) text += kUtf8Mark;
  for (size_t i = 0; i < f.sections.size(); ++i) {
    const Section& s = f.sections[i];
    if (s.hasHeader) text += "[" + s.name + "]\r\n";
    for (const Entry& e : s.entries) {
      text += e.name;
      if (e.hasValue) text += "=" + e.value;
      text += "\r\n";
    }
  }
  // A first entry that begins with the mark's bytes would read back as the mark itself; a
  // blank line first keeps it an entry.
  if (!f.utf8Mark && text.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) text.insert(0, "\r\n");
  return text;
}

namespace {

void FlushAtExit() { CProfileAccess::Instance().FlushAll(); }

template <typename F>
auto Locked(F&& body) {
  CProfileAccess& pa = CProfileAccess::Instance();
  CAutoLock lock(&pa.m_lock);
  return body(pa);
}

}  // namespace

std::string clibProfilePath(LPCSTR lpszFile) {
  char full[MAX_PATH];
  if (!lpszFile) {
    std::string home = clibGetHomeDir();
    clibCreatePrivateDirTree(home.c_str(), 0700);
    clibResolvePathFrom("win.ini", home.c_str(), full, sizeof(full));
  } else {
    clibResolveModulePath(lpszFile, full, sizeof(full));
  }
  return full;
}

CProfileAccess& CProfileAccess::Instance() {
  // Never destroyed, so a static object's destructor may still use profiles; changed
  // files are written back by the exit handler instead.
  static CProfileAccess* instance = [] {
    auto* p = new CProfileAccess();
    std::atexit(FlushAtExit);
    return p;
  }();
  return *instance;
}

CProfileAccess::CProfileAccess() {
  clibInitCriticalSection(TRUE, &m_lock);
  for (auto& slot : MRUProfile) slot = std::make_unique<CachedFile>();
}

CProfileAccess::~CProfileAccess() {
  FlushAll();
  DeleteCriticalSection(&m_lock);
}

void CProfileAccess::FlushAll() {
  CAutoLock lock(&m_lock);
  for (auto& slot : MRUProfile)
    if (slot && slot->changed) WriteBack(*slot);
}

void CProfileAccess::Parse(const std::string& text, CachedFile& file) {
  file.sections.clear();
  // A file saved with a UTF-8 byte-order mark keeps it on the way back, and the mark is not
  // taken as part of the first line (where it would hide the first section's header).
  file.utf8Mark = text.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0;
  const size_t start = file.utf8Mark ? kUtf8Mark.size() : 0;
  if (text.size() == start) return;
  file.sections.push_back(Section{"", false, {}});
  size_t at = start;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    size_t end = lf != std::string::npos ? lf : text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    std::string line = TrimWhite(text.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    Section& current = file.sections.back();
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      if (close != std::string::npos) {
        file.sections.push_back(Section{line.substr(1, close - 1), true, {}});
        continue;
      }
      // A header without ']' is kept as it stands, and the lines after it still load.
      current.entries.push_back(Entry{line, "", false, true});
      continue;
    }
    Entry e;
    size_t eq = line.find('=');
    if (eq != std::string::npos) {
      e.name = TrimWhiteRight(line.substr(0, eq));
      e.value = TrimWhiteLeft(line.substr(eq + 1));
      e.hasValue = true;
    } else {
      e.name = line;
    }
    if (e.name.empty() && !current.entries.empty() && current.entries.back().name.empty()) continue;
    current.entries.push_back(std::move(e));
  }
}

bool CProfileAccess::WriteBack(CachedFile& file) {
  if (!file.changed || file.path.empty()) return true;
  // Replace the file a link points to, not the link.
  std::string target = file.path;
  if (char* real = realpath(file.path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  mode_t mode = 0600;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string text = CProfileAccess::Serialise(file);
  if (!clibReplaceFile(target.c_str(), text.data(), text.size(), mode)) return false;
  file.changed = false;
  file.modified = ModifiedTime(target);
  return true;
}

namespace {

// Fresh contents for a cached file whose path is set, with the time they were read.
void Load(const std::string& text, CachedFile& f) {
  CProfileAccess::Parse(text, f);
  f.changed = false;
  f.modified = ModifiedTime(f.path);
}

}  // namespace

CachedFile* CProfileAccess::Lookup(const std::string& path, bool bCreate) {
  CAutoLock lock(&m_lock);
  for (int i = 0; i < kSlots; ++i) {
    if (!MRUProfile[i]) {
      clibVerifyFailed("", 0, "MRUProfile[i] != NULL");
      return nullptr;
    }
    if (MRUProfile[i]->path != path) continue;
    if (i != 0) {
      WriteBack(*MRUProfile[i]);
      std::unique_ptr<CachedFile> hit = std::move(MRUProfile[i]);
      for (int j = i; j > 0; --j) MRUProfile[j] = std::move(MRUProfile[j - 1]);
      MRUProfile[0] = std::move(hit);
    }
    CachedFile& f = *MRUProfile[0];
    INT64 now = ModifiedTime(path);
    if (now == f.modified && now != 0) return &f;
    WriteBack(f);
    std::string text;
    if (!ReadOrCreate(path, bCreate, text)) {
      if (!bCreate) *MRUProfile[0] = CachedFile{};
      return nullptr;
    }
    Load(text, f);
    return &f;
  }
  std::string text;
  if (!ReadOrCreate(path, bCreate, text)) return nullptr;
  if (!MRUProfile[0]->path.empty()) {
    WriteBack(*MRUProfile[kSlots - 1]);
    std::unique_ptr<CachedFile> last = std::move(MRUProfile[kSlots - 1]);
    *last = CachedFile{};
    for (int j = kSlots - 1; j > 0; --j) MRUProfile[j] = std::move(MRUProfile[j - 1]);
    MRUProfile[0] = std::move(last);
  }
  CachedFile& f = *MRUProfile[0];
  f.path = path;
  Load(text, f);
  return &f;
}

void CProfileAccess::Forget(const std::string& path) {
  CAutoLock lock(&m_lock);
  for (auto& slot : MRUProfile) {
    if (!slot || slot->path != path) continue;
    WriteBack(*slot);
    *slot = CachedFile{};
  }
}

DWORD GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszOut, DWORD nSize,
                              LPCSTR lpszFile) {
  if (!lpszOut || nSize == 0) return 0;
  std::string def = lpszDefault ? lpszDefault : "";
  size_t keep = def.find_last_not_of(' ');
  def = keep == std::string::npos ? def.substr(0, std::min<size_t>(def.size(), 1)) : def.substr(0, keep + 1);
  std::string path = clibProfilePath(lpszFile);
  return Locked([&](CProfileAccess& pa) -> DWORD {
    CachedFile* f = pa.Lookup(path, false);
    if (!f) return CopyCut(def, lpszOut, nSize);
    if (!lpszSection) {
      std::vector<std::string> names;
      for (const Section& s : f->sections)
        if (s.hasHeader && !s.name.empty()) names.push_back(s.name);
      return StoreList(names, lpszOut, nSize);
    }
    if (!lpszKey) {
      if (!*lpszSection) return CopyCut("", lpszOut, nSize);
      std::vector<std::string> keys;
      if (Section* s = FindSection(*f, lpszSection))
        for (const Entry& e : s->entries)
          if (!e.verbatim && e.hasValue && !e.name.empty() && e.name[0] != ';') keys.push_back(e.name);
      if (!keys.empty()) return StoreList(keys, lpszOut, nSize);
      return CopyCut(Unquoted(def), lpszOut, nSize);
    }
    std::string result = def;
    if (*lpszKey)
      if (Section* s = FindSection(*f, lpszSection))
        if (Entry* e = FindEntry(*s, lpszKey); e && e->hasValue) result = e->value;
    return CopyCut(Unquoted(result), lpszOut, nSize);
  });
}

UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, LPCSTR lpszFile) {
  char buf[30];
  GetPrivateProfileString(lpszSection, lpszKey, "", buf, sizeof(buf), lpszFile);
  if (!buf[0]) return static_cast<UINT>(nDefault);
  long v = std::strtol(buf, nullptr, 10);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<UINT>(static_cast<int>(v));
}

DWORD GetPrivateProfileSection(LPCSTR lpszSection, LPSTR lpszOut, DWORD nSize, LPCSTR lpszFile) {
  if (!lpszOut || nSize == 0) return 0;
  std::string path = clibProfilePath(lpszFile);
  return Locked([&](CProfileAccess& pa) -> DWORD {
    std::vector<std::string> items;
    if (CachedFile* f = pa.Lookup(path, false))
      if (Section* s = FindSection(*f, lpszSection))
        for (const Entry& e : s->entries)
          if (!e.verbatim && !e.name.empty() && e.name[0] != ';')
            items.push_back(e.hasValue ? e.name + "=" + e.value : e.name);
    return StoreList(items, lpszOut, nSize);
  });
}

DWORD GetPrivateProfileSectionNames(LPSTR lpszOut, DWORD nSize, LPCSTR lpszFile) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, lpszOut, nSize, lpszFile);
}

namespace {

BOOL FlushAndForget(const std::string& path) {
  CProfileAccess::Instance().Forget(path);
  return FALSE;
}

}  // namespace

BOOL GetPrivateProfileStruct(LPCSTR lpszSection, LPCSTR lpszKey, LPVOID lpOut, UINT nSize, LPCSTR lpszFile) {
  if (!lpszSection || !lpszKey || !lpOut) return FALSE;
  std::string path = clibProfilePath(lpszFile);
  std::string value;
  bool found = Locked([&](CProfileAccess& pa) {
    CachedFile* f = pa.Lookup(path, false);
    Section* s = f ? FindSection(*f, lpszSection) : nullptr;
    Entry* e = s ? FindEntry(*s, lpszKey) : nullptr;
    if (!e || !e->hasValue) return false;
    value = e->value;
    return true;
  });
  if (!found || value.size() < 2 || (value.size() - 2) / 2 != nSize) return FALSE;
  for (char c : value)
    if (HexValue(c) < 0) return FALSE;
  auto* out = static_cast<BYTE*>(lpOut);
  BYTE sum = 0;
  for (UINT i = 0; i < nSize; ++i) {
    out[i] = static_cast<BYTE>(HexValue(value[2 * i]) << 4 | HexValue(value[2 * i + 1]));
    sum = static_cast<BYTE>(sum + out[i]);
  }
  size_t at = 2 * static_cast<size_t>(nSize);
  BYTE check = static_cast<BYTE>(HexValue(value[at]) << 4 | HexValue(value[at + 1]));
  return check == sum;
}

BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue, LPCSTR lpszFile) {
  std::string path = clibProfilePath(lpszFile);
  if (!lpszSection && !lpszKey && !lpszValue) return FlushAndForget(path);
  if (!lpszSection) return FALSE;
  if (HasLineBreak(lpszSection) || HasLineBreak(lpszKey) || HasLineBreak(lpszValue)) return FALSE;
  return Locked([&](CProfileAccess& pa) -> BOOL {
    CachedFile* f = pa.Lookup(path, true);
    if (!f) return FALSE;
    if (!lpszKey) {
      for (auto it = f->sections.begin(); it != f->sections.end(); ++it) {
        if (it->hasHeader && SameName(it->name, lpszSection)) {
          f->sections.erase(it);
          f->changed = true;
          break;
        }
      }
    } else if (!lpszValue) {
      std::string name = TrimWhite(lpszSection);
      std::string key = TrimWhite(lpszKey);
      bool done = false;
      for (Section& s : f->sections) {
        if (done || !s.hasHeader || s.name.empty() || !SameName(s.name, name)) continue;
        for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
          if (!it->verbatim && SameName(it->name, key)) {
            s.entries.erase(it);
            f->changed = done = true;
            break;
          }
        }
      }
    } else {
      Section* s = FindSection(*f, lpszSection);
      if (!s) {
        f->sections.push_back(Section{TrimWhiteLeft(lpszSection), true, {}});
        s = &f->sections.back();
      }
      Entry* e = FindEntry(*s, lpszKey);
      if (!e) {
        s->entries.push_back(Entry{TrimWhiteLeft(lpszKey), "", false, false});
        e = &s->entries.back();
      }
      std::string value = TrimWhiteLeft(lpszValue);
      if (!e->hasValue || e->value != value) {
        e->value = value;
        e->hasValue = true;
        f->changed = true;
      }
    }
    if (f->changed && !pa.WriteBack(*f)) return FALSE;
    return TRUE;
  });
}

BOOL WritePrivateProfileSection(LPCSTR lpszSection, LPCSTR lpszList, LPCSTR lpszFile) {
  std::string path = clibProfilePath(lpszFile);
  if (!lpszSection && !lpszList) return FlushAndForget(path);
  if (!lpszSection) return FALSE;
  if (!lpszList) return WritePrivateProfileString(lpszSection, nullptr, nullptr, lpszFile);
  if (HasLineBreak(lpszSection)) return FALSE;
  std::vector<Entry> entries;
  for (LPCSTR p = lpszList; *p; p += std::strlen(p) + 1) {
    if (HasLineBreak(p)) return FALSE;
    LPCSTR eq = std::strchr(p, '=');
    // Trimmed as the parser would, so the cached entries equal what a re-read gives.
    if (eq) entries.push_back(Entry{TrimWhite(std::string(p, eq)), TrimWhite(eq + 1), true, false});
  }
  return Locked([&](CProfileAccess& pa) -> BOOL {
    CachedFile* f = pa.Lookup(path, true);
    if (!f) return FALSE;
    std::string name = TrimWhite(lpszSection);
    for (Section& s : f->sections)
      if (s.hasHeader && !s.name.empty() && SameName(s.name, name)) s.entries.clear();
    Section* s = FindSection(*f, lpszSection);
    if (!s) {
      f->sections.push_back(Section{TrimWhiteLeft(lpszSection), true, {}});
      s = &f->sections.back();
    }
    s->entries = entries;
    f->changed = true;
    return pa.WriteBack(*f) ? TRUE : FALSE;
  });
}

BOOL WritePrivateProfileStruct(LPCSTR lpszSection, LPCSTR lpszKey, LPCVOID lpData, UINT nSize, LPCSTR lpszFile) {
  if (!lpszSection && !lpszKey && !lpData) return FlushAndForget(clibProfilePath(lpszFile));
  if (!lpData) return FALSE;
  static const char kHex[] = "0123456789ABCDEF";
  const auto* p = static_cast<const BYTE*>(lpData);
  std::string text;
  BYTE sum = 0;
  for (UINT i = 0; i < nSize; ++i) {
    text += kHex[p[i] >> 4];
    text += kHex[p[i] & 15];
    sum = static_cast<BYTE>(sum + p[i]);
  }
  text += kHex[sum >> 4];
  text += kHex[sum & 15];
  return WritePrivateProfileString(lpszSection, lpszKey, text.c_str(), lpszFile);
}

BOOL WritePrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nValue, LPCSTR lpszFile) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", nValue);
  return WritePrivateProfileString(lpszSection, lpszKey, text, lpszFile);
}

DWORD GetProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszOut, DWORD nSize) {
  return GetPrivateProfileString(lpszSection, lpszKey, lpszDefault, lpszOut, nSize, nullptr);
}
UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault) {
  return GetPrivateProfileInt(lpszSection, lpszKey, nDefault, nullptr);
}
DWORD GetProfileSection(LPCSTR lpszSection, LPSTR lpszOut, DWORD nSize) {
  return GetPrivateProfileSection(lpszSection, lpszOut, nSize, nullptr);
}
BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) {
  return WritePrivateProfileString(lpszSection, lpszKey, lpszValue, nullptr);
}
BOOL WriteProfileSection(LPCSTR lpszSection, LPCSTR lpszList) {
  return WritePrivateProfileSection(lpszSection, lpszList, nullptr);
}

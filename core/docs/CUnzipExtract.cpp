// Unpacking a whole archive into a folder. Packages and upgrades come from servers, so an
// entry name is only ever joined to the folder when it cannot leave it, and an entry counts
// as written only when every byte reached the file and its CRC-32 matched.
#include "docs/CUnzipFile.h"

#include "clib/ClibFileFind.h"

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxPath = 259;
constexpr int kCopyPiece = 4096;
constexpr DWORD kAttribNormal = 128;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Writes one entry to the path; false (with nothing left behind) when any step fails.
bool WriteEntry(CUnzipFile& zip, const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) {
    SetFileAttributes(path.c_str(), kAttribNormal);
    fp = std::fopen(path.c_str(), "wb");
  }
  if (!fp) return false;
  bool ok = zip.OpenCurrentFile() != FALSE;
  char piece[kCopyPiece];
  while (ok) {
    int n = zip.ReadCurrentFile(piece, kCopyPiece);
    if (n < 0)
      ok = false;
    else if (n > 0 && std::fwrite(piece, 1, static_cast<size_t>(n), fp) != static_cast<size_t>(n))
      ok = false;
    if (n < kCopyPiece) break;
  }
  // Whole and matching its CRC-32, or not at all.
  if (ok && !zip.Eof()) {
    zip.SetLastError(ZIPERR_BADZIP);
    ok = false;
  }
  if (!zip.CloseCurrentFile()) ok = false;
  if (std::fclose(fp) != 0) ok = false;
  if (!ok) unlink(path.c_str());
  return ok;
}

}  // namespace

bool CUnzipFile::IsSafeEntryName(LPCSTR lpszName) {
  if (!lpszName) return false;
  if (IsSeparator(lpszName[0])) return false;
  if (lpszName[0] && lpszName[1] == ':') return false;
  for (LPCSTR p = lpszName; *p;) {
    LPCSTR pEnd = p;
    while (*pEnd && !IsSeparator(*pEnd)) ++pEnd;
    if (pEnd - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *pEnd ? pEnd + 1 : pEnd;
  }
  return true;
}

BOOL CUnzipFile::ExtractAll(LPCSTR lpszArchive, LPCSTR lpszDirectory) {
  if (!lpszArchive || !lpszDirectory) return FALSE;
  std::string dir(lpszDirectory, strnlen(lpszDirectory, kMaxPath));
  if (dir.empty() || !IsSeparator(dir.back())) dir += '/';
  if (!clibFileExists(lpszArchive) || !clibFileExists(dir.c_str())) return FALSE;
  CUnzipFile zip;
  if (!zip.Open(lpszArchive)) return FALSE;
  ZIPGLOBALINFO global{};
  zip.GetGlobalInfo(&global);
  if (global.nEntries > 0 && !zip.m_cur.bValid) return FALSE;
  for (UINT64 i = 0; i < global.nEntries; ++i) {
    if (i > 0 && !zip.GoToNextFile()) return FALSE;
    char szName[kMaxPath + 1] = {};
    ZIPFILEINFO info{};
    if (!zip.GetCurrentFileInfo(&info, szName, sizeof(szName) - 1, nullptr, 0, nullptr, 0)) return FALSE;
    if (!IsSafeEntryName(szName)) return FALSE;
    std::string name = szName;
    for (char& c : name)
      if (c == '\\') c = '/';
    for (size_t sep = name.find('/'); sep != std::string::npos; sep = name.find('/', sep + 1))
      CreateDirectory((dir + name.substr(0, sep)).c_str(), nullptr);
    if (name.empty() || name.back() == '/') continue;
    if (!WriteEntry(zip, dir + name)) return FALSE;
  }
  return TRUE;
}

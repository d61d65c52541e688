#include "clib/ClibFileFind.h"

#include "clib/ClibFileWrite.h"
#include "clib/ClibPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using clib::detail::kPathMax;

namespace {

constexpr size_t kCopyBlock = 262144;

struct DirEntry {
  std::string name;
  bool directory;
};

struct FindHandle {
  std::string dir;
  std::string pattern;
  std::vector<DirEntry> entries;
  size_t index = 0;
};

std::string Cut(std::string s) {
  if (s.size() > kPathMax) s.resize(kPathMax);
  return s;
}

void CopyName(char (&out)[MAX_PATH], const std::string& s) {
  size_t n = std::min(s.size(), kPathMax);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

bool HasWildcard(LPCSTR p) { return std::strpbrk(p, "*?") != nullptr; }

bool MatchFrom(const char* name, const char* pattern) {
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starP = pattern++;
      starN = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (starP) {
      pattern = starP + 1;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool ReadEntries(const std::string& dir, std::vector<DirEntry>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (struct dirent* e = readdir(d)) {
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {  // some file systems leave the type to lstat
      struct stat st;
      if (lstat((dir + e->d_name).c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISFIFO(st.st_mode) ? DT_FIFO : DT_REG;
    }
    if (type == DT_FIFO) continue;
    out.push_back({e->d_name, type == DT_DIR});
  }
  closedir(d);
  return true;
}

void FillRecord(const FindHandle& h, const DirEntry& e, CLIB_FIND_DATA* p) {
  std::memset(p, 0, sizeof(*p));
  p->dwAttributes = e.directory ? FILE_ATTRIBUTE_DIRECTORY : 0;
  CopyName(p->szName, e.name);
  struct stat st;
  if (lstat((h.dir + e.name).c_str(), &st) == 0) {
    p->nCreationTime = st.st_ctime;
    p->nAccessTime = st.st_atime;
    p->nWriteTime = st.st_mtime;
    p->nSize = st.st_size;
  }
}

bool Advance(FindHandle& h, size_t from, CLIB_FIND_DATA* p) {
  for (size_t i = from; i < h.entries.size(); ++i) {
    if (!clibMatchFileName(h.entries[i].name.c_str(), h.pattern.c_str())) continue;
    h.index = i;
    if (p) FillRecord(h, h.entries[i], p);
    return true;
  }
  return false;
}

void ToWin32(const CLIB_FIND_DATA& d, LPWIN32_FIND_DATA p) {
  std::memset(p, 0, sizeof(*p));
  p->dwFileAttributes = d.dwAttributes & FILE_ATTRIBUTE_DIRECTORY ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  std::memcpy(p->cFileName, d.szName, MAX_PATH);
  p->nFileSizeLow = static_cast<DWORD>(d.nSize);
  p->ftCreationTime = d.nCreationTime;
  p->ftLastAccessTime = d.nAccessTime;
  p->ftLastWriteTime = d.nWriteTime;
}

std::string DirOf(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  std::string dir = at == std::string::npos ? std::string() : path.substr(0, at);
  char buf[MAX_PATH];
  CopyName(buf, dir);
  clibMakeDirText(buf, sizeof(buf));
  return buf;
}

}  // namespace

BOOL clibMatchFileName(LPCSTR lpszName, LPCSTR lpszPattern) {
  if (!lpszName || !lpszPattern) return FALSE;
  if (std::strcmp(lpszPattern, "*") == 0) return TRUE;
  if (!HasWildcard(lpszPattern) && std::strcmp(lpszName, lpszPattern) == 0) return TRUE;
  std::string name = lpszName;
  if (name.find('.') == std::string::npos) name += '.';
  return MatchFrom(name.c_str(), lpszPattern);
}

HANDLE clibFindFirst(LPCSTR lpszSearch, CLIB_FIND_DATA* pData) {
  if (pData) std::memset(pData, 0, sizeof(*pData));
  if (!lpszSearch) return INVALID_HANDLE_VALUE;
  std::string search = Cut(lpszSearch);
  size_t slash = search.rfind('/');
  if (slash == std::string::npos) return INVALID_HANDLE_VALUE;
  auto* h = new FindHandle;
  h->dir = search.substr(0, slash + 1);
  h->pattern = search.substr(slash + 1);
  if (!ReadEntries(h->dir, h->entries) || !Advance(*h, 0, pData)) {
    delete h;
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

int clibFindNext(HANDLE hFind, CLIB_FIND_DATA* pData) {
  if (!hFind || hFind == INVALID_HANDLE_VALUE) return -1;
  auto* h = static_cast<FindHandle*>(hFind);
  return Advance(*h, h->index + 1, pData) ? 0 : -1;
}

int clibFindClose(HANDLE hFind) {
  if (hFind && hFind != INVALID_HANDLE_VALUE) delete static_cast<FindHandle*>(hFind);
  return 0;
}

HANDLE FindFirstFile(LPCSTR lpszSearch, LPWIN32_FIND_DATA pData) {
  CLIB_FIND_DATA d;
  HANDLE h = clibFindFirst(lpszSearch, &d);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (pData) ToWin32(d, pData);
  return h;
}

BOOL FindNextFile(HANDLE hFind, LPWIN32_FIND_DATA pData) {
  CLIB_FIND_DATA d;
  if (clibFindNext(hFind, &d) != 0) return FALSE;
  if (pData) ToWin32(d, pData);
  return TRUE;
}

BOOL FindClose(HANDLE hFind) {
  if (!hFind) return FALSE;
  clibFindClose(hFind);
  return TRUE;
}

DWORD GetFileAttributes(LPCSTR lpszPath) {
  if (!lpszPath || !*lpszPath) return 0;
  DWORD attr;
  if (!HasWildcard(lpszPath)) {
    struct stat st;
    if (lstat(lpszPath, &st) != 0) return 0;
    attr = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  } else {
    CLIB_FIND_DATA d;
    HANDLE h = clibFindFirst(lpszPath, &d);
    if (h == INVALID_HANDLE_VALUE) return 0;
    clibFindClose(h);
    attr = d.dwAttributes & FILE_ATTRIBUTE_DIRECTORY ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  }
  if (access(lpszPath, W_OK) != 0) attr |= FILE_ATTRIBUTE_READONLY;
  return attr;
}

BOOL CreateDirectory(LPCSTR lpszPath, void*) { return lpszPath && mkdir(lpszPath, 0755) == 0; }
BOOL RemoveDirectory(LPCSTR lpszPath) { return lpszPath && rmdir(lpszPath) == 0; }
BOOL DeleteFile(LPCSTR lpszPath) { return lpszPath && unlink(lpszPath) == 0; }
BOOL SetFileAttributes(LPCSTR, DWORD) { return FALSE; }

BOOL CopyFile(LPCSTR lpszSource, LPCSTR lpszTarget, BOOL bFailIfExists) {
  if (!lpszSource || !lpszTarget || !clibFileExists(lpszSource)) return FALSE;
  if (bFailIfExists && clibFileExists(lpszTarget)) return FALSE;
  int in = open(lpszSource, O_RDONLY | O_CLOEXEC);
  if (in < 0) return FALSE;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return FALSE;
  }
  int out = open(lpszTarget, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    close(in);
    return FALSE;
  }
  std::vector<char> block(kCopyBlock);
  BOOL ok = TRUE;
  INT64 copied = 0;
  for (;;) {
    ssize_t n = read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = FALSE;
      break;
    }
    if (n == 0) {
      ok = copied >= st.st_size;  // a file that shrank under us is not a whole copy
      break;
    }
    if (!clibWriteAll(out, block.data(), static_cast<size_t>(n))) {
      ok = FALSE;
      break;
    }
    copied += n;
  }
  close(in);
  if (close(out) != 0) ok = FALSE;
  return ok;
}

BOOL clibFileExists(LPCSTR lpszPath) {
  struct stat st;
  return lpszPath && lstat(lpszPath, &st) == 0;
}

BOOL clibFileReadable(LPCSTR lpszPath) {
  if (!lpszPath) return FALSE;
  FILE* f = std::fopen(lpszPath, "rb");
  if (!f) return FALSE;
  std::fclose(f);
  return TRUE;
}

INT64 clibGetFileTime(LPCSTR lpszPath) {
  struct stat st;
  if (!lpszPath || lstat(lpszPath, &st) != 0) return 0;
  return st.st_mtime;
}

BOOL clibReplaceAll(LPSTR lpszText, int nSize, LPCSTR lpszFind, LPCSTR lpszReplace) {
  if (!lpszText || !lpszFind || !lpszReplace || !*lpszFind) return TRUE;
  size_t findLen = std::strlen(lpszFind), replLen = std::strlen(lpszReplace);
  if (std::strcmp(lpszFind, lpszReplace) == 0) return TRUE;
  size_t at = 0;
  for (;;) {
    char* hit = std::strstr(lpszText + at, lpszFind);
    if (!hit) return TRUE;
    size_t len = std::strlen(lpszText);
    if (len - findLen + replLen + 1 > static_cast<size_t>(nSize)) return FALSE;
    size_t pos = static_cast<size_t>(hit - lpszText);
    std::memmove(hit + replLen, hit + findLen, len - pos - findLen + 1);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): fills the gap; the terminator moved with the tail
    std::memcpy(hit, lpszReplace, replLen);
    at = pos + replLen;
  }
}

void clibCreateDirectoryTree(LPCSTR lpszPath) {
  if (!lpszPath) return;
  char path[MAX_PATH];
  CopyName(path, lpszPath);
  clibReplaceAll(path, sizeof(path), "\\", "/");
  size_t n = std::strlen(path);
  if ((n == 0 || path[n - 1] != '/') && n + 1 < sizeof(path)) {
    path[n++] = '/';
    path[n] = '\0';
  }
  for (size_t i = 0; i < n; ++i) {
    if (path[i] != '/') continue;
    path[i] = '\0';
    size_t len = i;
    if (len > 0 && path[len - 1] != ':' && path[len - 1] != '/') mkdir(path, 0755);
    path[i] = '/';
  }
}

void clibDeleteFiles(LPCSTR lpszDir, LPCSTR lpszPattern) {
  if (!lpszDir || !lpszPattern) return;
  std::string dir = lpszDir;
  CLIB_FIND_DATA d;
  HANDLE h = clibFindFirst(Cut(dir + lpszPattern).c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    unlink((dir + d.szName).c_str());  // a directory's name fails quietly
  } while (clibFindNext(h, &d) == 0);
  clibFindClose(h);
}

void clibDeleteDirContents(LPCSTR lpszDir, BOOL bRefuseDriveRoot) {
  if (!lpszDir) return;
  std::string dir = lpszDir;
  if (bRefuseDriveRoot && dir.size() >= 2 && dir[dir.size() - 2] == ':') return;
  CLIB_FIND_DATA d;
  HANDLE h = clibFindFirst((dir + "*.*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (d.szName[0] == '.') continue;
    std::string path = dir + d.szName;
    // Directories come from lstat, so a link to a directory is removed, never entered.
    if (d.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      path += '/';
      clibDeleteDirContents(path.c_str(), bRefuseDriveRoot);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  } while (clibFindNext(h, &d) == 0);
  clibFindClose(h);
}

void clibCopyFiles(LPCSTR lpszSource, LPCSTR lpszTarget, BOOL bFailIfExists, BOOL bClearReadOnly) {
  if (!lpszSource || !lpszTarget) return;
  std::string target = lpszTarget;
  std::string targetDir = DirOf(target);
  clibCreateDirectoryTree(targetDir.c_str());
  auto copyOne = [&](const std::string& from, const std::string& to) {
    CopyFile(from.c_str(), to.c_str(), bFailIfExists);
    if (bClearReadOnly) SetFileAttributes(to.c_str(), GetFileAttributes(to.c_str()) & ~FILE_ATTRIBUTE_READONLY);
  };
  if (!HasWildcard(lpszSource)) {
    copyOne(lpszSource, target);
    return;
  }
  std::string source = lpszSource;
  size_t sep = source.find_last_of("/\\");
  std::string pattern = sep == std::string::npos ? source : source.substr(sep + 1);
  std::string sourceDir = DirOf(source);
  clibCreateDirectoryTree(sourceDir.c_str());
  std::string targetName =
      target.substr(target.find_last_of("/\\") == std::string::npos ? 0 : target.find_last_of("/\\") + 1);
  CLIB_FIND_DATA d;
  HANDLE h = clibFindFirst(Cut(sourceDir + pattern).c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (d.szName[0] == '.') continue;
    if (d.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      std::string sub = sourceDir + d.szName + "/" + pattern;
      std::string subTarget = targetDir + d.szName + "/" + targetName;
      clibCopyFiles(sub.c_str(), subTarget.c_str(), bFailIfExists, bClearReadOnly);
    } else {
      copyOne(sourceDir + d.szName, targetDir + d.szName);
    }
  } while (clibFindNext(h, &d) == 0);
  clibFindClose(h);
}

#pragma once
// Private-profile (ini) files through the Windows profile calls, with a process-wide cache
// of the ten most recently used files. A file is parsed once, read again when its
// modification time changes, and written back whole after every change: to a temporary
// file beside it that then replaces it, so a failed write never leaves half a file.
// Lines the parser does not understand are kept verbatim, and so is a UTF-8 byte-order
// mark; a file larger than the settings cap reads as missing. A relative name is taken beside
// the executable; a null name is "win.ini" in the home folder of CGlobalDirInitilizer.
// One recursive lock serialises every call; there is no locking between processes.

#include "clib/ClibCompat.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CProfileAccess {
 public:
  static constexpr int kSlots = 10;
  static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

  struct Entry {
    std::string name;
    std::string value;
    bool hasValue = false;
    bool verbatim = false;  // a line kept as it was (a header without ']')
  };
  struct Section {
    std::string name;
    bool hasHeader = true;  // false only for the lines before the first header
    std::vector<Entry> entries;
  };
  struct CachedFile {
    bool changed = false;
    std::string path;  // empty when the slot is free
    std::vector<Section> sections;
    INT64 modified = 0;  // nanoseconds since 1970, as last seen or written
    bool utf8Mark = false;  // the file began with a UTF-8 byte-order mark
  };

  static CProfileAccess& Instance();
  virtual ~CProfileAccess();

  // Under the lock: the cached file for the full path, read or re-read as needed; null
  // when it does not exist and bCreate is false, or cannot be created.
  CachedFile* Lookup(const std::string& path, bool bCreate);
  // Writes the file back when changed; the changed flag stays set when that fails.
  bool WriteBack(CachedFile& file);
  void Forget(const std::string& path);
  void FlushAll();

  // The file's text into sections and back, as read and written.
  static void Parse(const std::string& text, CachedFile& file);
  static std::string Serialise(const CachedFile& file);

  CRITICAL_SECTION m_lock;
  std::unique_ptr<CachedFile> MRUProfile[kSlots];

 private:
  CProfileAccess();
};

// The full path a profile name stands for.
std::string clibProfilePath(LPCSTR lpszFile);

DWORD GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszOut, DWORD nSize,
                              LPCSTR lpszFile);
UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, LPCSTR lpszFile);
DWORD GetPrivateProfileSection(LPCSTR lpszSection, LPSTR lpszOut, DWORD nSize, LPCSTR lpszFile);
DWORD GetPrivateProfileSectionNames(LPSTR lpszOut, DWORD nSize, LPCSTR lpszFile);
BOOL GetPrivateProfileStruct(LPCSTR lpszSection, LPCSTR lpszKey, LPVOID lpOut, UINT nSize, LPCSTR lpszFile);
// Names, keys and values holding a line break are refused (FALSE): they would split into
// other entries when the file is read again.
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue, LPCSTR lpszFile);
BOOL WritePrivateProfileSection(LPCSTR lpszSection, LPCSTR lpszList, LPCSTR lpszFile);
BOOL WritePrivateProfileStruct(LPCSTR lpszSection, LPCSTR lpszKey, LPCVOID lpData, UINT nSize, LPCSTR lpszFile);
BOOL WritePrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nValue, LPCSTR lpszFile);

DWORD GetProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszOut, DWORD nSize);
UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault);
DWORD GetProfileSection(LPCSTR lpszSection, LPSTR lpszOut, DWORD nSize);
BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue);
BOOL WriteProfileSection(LPCSTR lpszSection, LPCSTR lpszList);

#pragma once
// Language texts: user-visible texts looked up by a 16-bit id in an INI resource file (one
// section per manager, named after it; the key is the id in decimal) and kept in memory.
// One manager is the process-wide current one, which the static operations use when they
// are given none. Texts are handed out as pointers into the manager's text buffer: they
// stay valid until its cache is cleared (Init, ResetModule, SetFile, SetCurrent) or the
// manager goes. An id missing from the file reads as "" and is not looked up again until
// the cache is cleared; once the buffer is full, ids not yet cached read as "".
//
// LoadString holds one process-wide lock for the whole lookup, so texts may be fetched on
// any thread; the operations that change a manager are for start-up and language changes.
//
// The same class converts texts between simplified and traditional Chinese and between
// code pages (ConvertText), for JSON output in another code page.

#include "clib/TClibArray.h"
#include "clib/TClibMap.h"

#include <memory>

// Language classes of ConvertText.
enum : int {
  MLANG_SIMPLIFIED = 0,
  MLANG_TRADITIONAL = 1,
  MLANG_ANY = 3,  // takes the other side's class
};

class CMLangMngr {
 public:
  CMLangMngr();
  virtual ~CMLangMngr();
  CMLangMngr(const CMLangMngr&) = delete;
  CMLangMngr& operator=(const CMLangMngr&) = delete;

  // A new empty cache and a zeroed buffer of max(nBufferSize, 2048) bytes, of which
  // nBufferSize are used; the resource file becomes the default one.
  void Init(HMODULE hModule, LPCSTR lpszName, int nBufferSize);
  // Takes texts for another module (the default one for null) and clears the cache.
  void ResetModule(HMODULE hModule);
  // The INI file to read (null or "" for the executable's path followed by ".res").
  void SetFile(LPCSTR lpszPath);
  HMODULE GetModule() const { return m_hCurrentModule; }
  LPCSTR GetName() const { return m_szName; }
  LPCSTR GetFile() const { return m_szFile; }
  LPCSTR LoadString(WORD wId);
  // Straight from the file into the caller's buffer, without cache and lock.
  LPSTR LoadStringTo(WORD wId, LPSTR lpBuffer, int nSize);

  // ---- The current manager ----------------------------------------------------------------
  // Clears the current manager's file, cache and buffer, initialises the given one with the
  // name ("noname" when none is given) and makes it current (null: none is current).
  static void SetCurrent(CMLangMngr* pMngr, HMODULE hModule, LPCSTR lpszName, int nBufferSize);
  static CMLangMngr* GetCurrent();
  // As SetCurrent with an explicit old manager; the current one stays.
  static void Switch(CMLangMngr* pOld, CMLangMngr* pNew, HMODULE hModule, LPCSTR lpszName, int nBufferSize);
  // These act on the given manager, or the current one for null; nothing happens (and the
  // empty result comes back) when there is neither.
  static void SetModule(CMLangMngr* pMngr, HMODULE hModule);
  static void SetResourceFile(CMLangMngr* pMngr, LPCSTR lpszPath);
  static HMODULE GetCurrentModule(CMLangMngr* pMngr);
  static LPCSTR GetString(CMLangMngr* pMngr, WORD wId);
  static LPSTR GetStringTo(CMLangMngr* pMngr, WORD wId, LPSTR lpBuffer, int nSize);

  // ---- Languages --------------------------------------------------------------------------
  // "chs" (2052), "cht" (1028), "enu" (1033), else the id in decimal.
  static LPSTR GetLangName(int nLangId, LPSTR lpBuffer, int nSize);
  // English 1252, Chinese other than 2052 950, anything else 936.
  static int GetCodePage(int nLangId);
  static int NormalizeLangId(int nLangId);
  // Converts between language classes (MLANG_*) and code pages; *pbChanged tells whether
  // the output array holds a converted text (it is left alone when nothing needed doing).
  // FALSE when a side has no conversion path, or when a step turns text into nothing.
  static BOOL ConvertText(int nLangFrom, int nCodePageFrom, int nLangTo, int nCodePageTo, const BYTE* lpText,
                          int nLength, BOOL* pbChanged, TClibArray<BYTE>& out);

 private:
  void ClearCache();
  LPCSTR ResourceFile(char (&szPath)[MAX_PATH]) const;

  HMODULE m_hModule = nullptr;
  char m_szName[MAX_PATH] = "noname";
  HMODULE m_hCurrentModule = nullptr;
  char m_szFile[MAX_PATH] = {};
  HMODULE m_hLoadedLibrary = nullptr;
  std::unique_ptr<TClibMap<WORD, LPVOID>> m_pCache;
  std::unique_ptr<char[]> m_pBuffer;
  int m_nBufferSize = 0;
  int m_nUsed = 0;
};

#pragma once
// Reads the core's resource files below the home path, where a folder may be shipped as a
// zip package ("<folder>.zip" inside it, or the package its "loadsetting.json" names in
// "CurUseName") and where some files are stored Blowfish-enciphered ("Public"/"DecryptRule"
// of the package's or protected folder's "manifest.json"). Files are deciphered only in the
// caller's buffer.
//
// Paths are canonicalised and must stay inside the home folder: a path that climbs out of it
// (or has more than 15 components) is refused, never read. The key is the caller's, or the
// configuration-file key setting (LocalCfgKeySettings) when it gives none; it obfuscates
// shipped files and protects nothing. Packages are opened on first use and stay open; one
// recursive lock guards the tables and every package read (a reader has one current entry).

#include "clib/ClibTypes.h"
#include "foundation/Secret.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CUnzipFileEx;

// The whole file (at most 64 MiB) into the array; false, array untouched, when it cannot be read.
bool LoadFileToBuffer(std::vector<BYTE>& bytes, LPCSTR lpszPath);

class CFileSecurityMag {
 public:
  static constexpr int kMaxEntries = 15;
  static constexpr int kMaxListText = 511;

  struct DecryptRule {
    std::vector<std::string> entries;  // "prefix*.ext", or a plain prefix
  };

  CFileSecurityMag();
  CFileSecurityMag(LPCSTR lpszHomePath, LPCSTR lpszFileSecurityList, LPCSTR lpszZipPackageList);
  ~CFileSecurityMag();
  CFileSecurityMag(const CFileSecurityMag&) = delete;
  CFileSecurityMag& operator=(const CFileSecurityMag&) = delete;

  void Init(LPCSTR lpszHomePath, LPCSTR lpszFileSecurityList, LPCSTR lpszZipPackageList, LPCSTR lpszKeyText,
            LPCSTR lpszExtra);

  // Bytes placed in the buffer (deciphered where the rules say so); the file's size when it
  // is larger than the buffer (the buffer then holds its first bytes as stored); -1 for a
  // path in no package and no protected folder, outside the home folder, or whose package
  // or entry cannot be opened; 0 for a protected loose file that cannot be read.
  int ReadFile(LPCSTR lpszPath, BYTE* pBuffer, int nBufferSize);

  static std::string NormalizePath(const std::string& path);
  static bool MatchDecryptRule(const DecryptRule& rule, const std::string& name);
  // The canonical full path below the home folder; empty when the path leaves it.
  std::string ResolvePath(const std::string& normalised) const;
  int DecryptData(BYTE* pData, int nLength) const;

 private:
  struct Package {
    std::string path;  // the package file
    std::string prefix;  // its folder, ending in "/"
  };

  std::string RelativePath(const std::string& path) const;
  static std::string FindListEntry(const std::string& text, const std::vector<std::string>& entries);
  bool FindPackage(const std::string& resolved, Package& package) const;
  int ReadFromPackage(const Package& package, const std::string& resolved, BYTE* pBuffer, int nBufferSize);
  int ReadProtected(const std::string& entry, const std::string& resolved, BYTE* pBuffer, int nBufferSize);
  static bool ParseRule(const std::string& manifest, DecryptRule& rule);

  std::map<std::string, std::unique_ptr<CUnzipFileEx>> m_zipPackages;
  std::map<std::string, DecryptRule> m_decryptRules;
  mutable std::recursive_mutex m_lock;
  std::string m_strHomePath;
  std::vector<std::string> m_fileSecurityList;
  std::vector<std::string> m_zipPackageList;
  bool m_bExtra = false;
  std::string m_strExtra;
  platform::Secret<std::string> m_keyText;
};

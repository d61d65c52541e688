#pragma once
// The file-security service "FileSecurityMagSvc": the service face of the core's resource
// reader for embedded web pages. It reads the protected-file list, the package list and the
// packages' public key file from the system configuration ("Public") once, and answers
// "GetFile": a resource file from a listed package, a protected folder or a plain file below
// the home path, deciphered where the file is protected.
//
// Names come from web pages: a name with a ".." component, or one that would resolve outside
// the home path, is refused like a missing file. The reader locks its own work.

#include "appcore/CDataServiceBase.h"
#include "appcore/CFileSecurityMag.h"

#include <string>

class CFileSecurityMagSvc : public CDataServiceBase {
 public:
  explicit CFileSecurityMagSvc(qor::mobile::IAppCore* pICore);

  // The owner is ignored: the service belongs to the process.
  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "GetFile" (file name, buffer, size): the file's full length (the buffer holds nothing
  // usable when that exceeds the size), -1 when it is found nowhere or refused. Other keys: 0.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) override;

  int GetFile(LPCSTR lpszFileName, LPSTR lpszBuffer, int nSize);
  // True for a name without a ".." component.
  static bool IsConfinedName(const std::string& name);

 private:
  // The file's full path below home; empty when the name is refused.
  std::string FullPath(const std::string& name) const;
  static int ReadPlainFile(const std::string& path, LPSTR lpszBuffer, int nSize);

  CFileSecurityMag m_FileSecurityMag;
  std::string m_strHomePath;
};

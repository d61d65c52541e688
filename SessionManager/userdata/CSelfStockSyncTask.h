#pragma once
// One file of a watch-list synchronisation run: decides between upload and download from
// the versions and change times kept in "datacache.json", sends the request on the
// service's session and applies the answer, then reports itself complete to the service.

#include "appcore/IAppCore.h"

#include <string>

class CSelfStockDS;

class CSelfStockSyncTask {
 public:
  enum Kind : int { Kind_Group = 0, Kind_Index = 1, Kind_Private = 2 };

  CSelfStockSyncTask() = default;
  ~CSelfStockSyncTask();
  CSelfStockSyncTask(const CSelfStockSyncTask&) = delete;
  CSelfStockSyncTask& operator=(const CSelfStockSyncTask&) = delete;

  void Init(int nKind, CSelfStockDS* pService, const std::string& strPath, const std::string& strGroup, bool bForceUp,
            bool bChange, int nMerge);
  void Start();
  void OnJobAns(const std::string& strClassName, const std::string& strFuncName, LPCSTR lpAnswer, int nLength);
  void SendUp();

  const std::string& Group() const { return m_szCurentGroup; }
  const std::string& FileName() const { return m_strFileName; }
  const std::string& StatusPath() const { return m_strStatusPath; }
  int GetKind() const { return m_nKind; }
  bool Zip() const { return m_bZip; }
  const std::string& Content() const { return m_strContent; }

 private:
  void SendDown();
  void OnDownAns(LPCSTR lpAnswer, int nLength);
  void PrepareUpload();
  void SendFileUp();
  void OnUpAns(LPCSTR lpAnswer, int nLength);
  void Complete(int nCode, const std::string& strMessage);
  std::string ItemText(LPCSTR lpszKey, int nSize);
  int ItemInt(LPCSTR lpszKey);
  void SetItemText(LPCSTR lpszKey, const std::string& strValue);
  void SetItemInt(LPCSTR lpszKey, int nValue);
  // Sends a TQL request on the service's session.
  bool SendTQL(const std::string& strFuncName, const std::string& strBody);
  void KeepContentMD5();

  CSelfStockDS* m_pSelfStockDS = nullptr;
  std::string m_strPath;
  std::string m_strFileName;
  bool m_bForceUp = false;
  bool m_bChange = false;
  std::string m_szCurentGroup;
  std::string m_strContent;
  int m_nMerge = 0;
  bool m_bZip = false;
  bool m_bFileUp = false;
  qor::mobile::IAppCore* m_pIAppCore = nullptr;
  qor::mobile::ISession* m_pISession = nullptr;
  int m_nKind = Kind_Group;
  std::string m_strMD5;
  std::string m_strStatusPath;
};

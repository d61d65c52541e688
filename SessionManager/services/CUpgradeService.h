#pragma once
// The upgrade service "UpgradeService": finds which packages a client needs (one named file,
// the server's list from "VersionAdm2:QueryUpgradeInfo", or the description file
// "upgrade.json"), fetches them one after another into the core's temporary folder (raw
// 9911 chunks over the owner's session, or HTTP ranges), resumes interrupted transfers from
// the records in "datacache.json" ("Upgrade/<package>") and installs each finished package:
// copies it or unpacks it below the home folder, or only records it. Progress and results
// go to the owner's session as local answers ("UPDS_Start", "UPDS_progress", "UPDS_Done").
//
// Nothing downloaded is trusted: a package is copied or unpacked only after its signature
// verifies against the public key pinned in the system configuration ("Public"/
// "UpgradePubKey", PEM); without that key nothing is installed. MD5s and validators only
// catch damaged transfers. Install targets must stay inside the home folder, and the
// unpacker refuses entries that would leave their folder. A package that fails any of
// this is deleted and reported. After a failed write or digest the run is reset, so a
// later Execute starts afresh.
//
// One request is outstanding at a time, but the HTTP answers arrive on the downloader's
// thread while Execute runs on the caller's, so one service lock covers the run. Lock order:
// the downloader reports under its own lock, which is therefore taken before the service
// lock, never after it; the downloader calls a run step makes (new range tasks, cancels)
// are queued under the service lock and handed to the downloader, in order, when the
// entry point leaves the lock (RunLock).

#include "appcore/CDataServiceBase.h"
#include "appcore/CDownNotify.h"
#include "services/UpgradeItem.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CHttpDownFile;
class CJsonVariant;

namespace qor::mobile {
class ILocalCfg;
}

class CUpgradeService : public CDataServiceBase, public CDownNotify {
 public:
  static constexpr std::uint16_t kChunkSize = 61440;
  static constexpr int kMaxRecords = 30;
  static constexpr std::int64_t kVanishedWindow = 17999;

  CUpgradeService(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  ~CUpgradeService() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "Param" (single flag, file name, framework version), "ExpandParam" (expand, get-frame): 0.
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  // "Target": 0. Others: logged, 1.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // Starts a run whose notices carry the job data: 0, or 1 while a run is under way.
  int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) override;
  void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override;
  bool OnJobErr(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, int nErrType, LPCSTR lpszErrInfo,
                INT64 nJobData) override;
  void RangeNotify(int nTaskID, LPCSTR lpszPath, int nCode, LPCSTR lpszEtag, UINT nTotalSize, const BYTE* pData,
                   int nDataLength) override;

  // The file name part of a package file name or URL: the last name with its extension (a
  // name without one ends in a dot).
  static std::string GetPkgFileName(const std::string& fileName);
  // Seconds since 1970; tests put their own clock.
  void SetClock(std::function<std::int64_t()> now) { m_now = std::move(now); }
  bool IsRunning();

 private:
  // Run and query (CUpgradeService.cpp).
  void ResetDownload();
  void QueryUpgradeInfo();
  void TrimUpgradeCache(CJsonVariant* pRoot);
  void OnQueryUpgradeInfoAns(const std::uint8_t* pBody, std::size_t nLength);
  void OnFileDone();
  // The modules of "upgrade.json" this device lacks, as the run's list; false (reported)
  // when the file names none for it. A module's "Sign" is its package signature.
  bool ListFromDescriptionFile();
  void InstallListPackage(const UpgradeItem& item);
  bool VerifyPackage(const UpgradeItem& item, const std::string& source, std::string& target);
  void ReloadZedivCfg(const std::string& pkgName);
  void SendDone(int nUpdateState, bool bAllDone);
  void SendProgress(std::uint32_t dwSize, std::int32_t nAlready);
  void SendError(int nCode, LPCSTR lpszInfo);
  void StartPackage(std::size_t nIndex, bool bUseStoredHash);
  void CancelHttp();
  std::string RecordPath(const std::string& pkgName) const;
  std::string NowText() const;
  std::string PkgList() const;
  std::string TmpFile(const std::string& fileName) const;
  void DeletePackageFile(const std::string& fileName);

  // A downloader call of a run step, made once the service lock is left.
  struct HttpCall {
    bool bCancel = false;
    std::string host;
    std::string path;
    UINT nFirst = 0;
  };
  // The service lock of an entry point. Leaving the outermost one on a thread hands the
  // queued downloader calls over with the lock free.
  class RunLock {
   public:
    explicit RunLock(CUpgradeService& service);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

   private:
    CUpgradeService& m_service;
    std::unique_lock<std::recursive_mutex> m_lock;
  };
  void RunHttpCalls(CHttpDownFile* pDown, const std::vector<HttpCall>& calls);

  // Transfer (CUpgradeTransfer.cpp).
  void DownloadCurrent();
  void OnDownData(const upgradechunk::Chunk& chunk);
  bool OpenPackageFile(const UpgradeItem& item);
  bool CheckResume(UpgradeItem& item, const std::string& storedHash);
  bool CheckHash(const UpgradeItem& item, const std::string& serverMD5);
  bool OnDownFail();
  void StopAfterFailure(LPCSTR lpszInfo);

  std::recursive_mutex m_csUpgrade;
  qor::mobile::ILocalCfg* m_pCacheCfg = nullptr;
  int m_nCurUpdateType = 0;
  std::int32_t m_nAlreadyDownLen = 0;
  std::size_t m_nCurIndex = 0;
  std::FILE* m_fpDown = nullptr;
  bool m_bSingleFile = false;
  std::vector<UpgradeItem> m_arPkg;
  std::string m_szModule = "Update";
  std::string m_szPath;
  std::string m_szParamFile;
  std::string m_szCurFrameworkVer;
  upgradechunk::PackageHash m_Hash;
  bool m_bExpand = false;
  bool m_bGetFrame = false;
  bool m_bNoUserETag = false;
  std::string m_strPublicKey;
  std::unique_ptr<CHttpDownFile> m_pHttpDown;
  std::vector<HttpCall> m_httpCalls;
  int m_nLockDepth = 0;
  std::function<std::int64_t()> m_now;
};

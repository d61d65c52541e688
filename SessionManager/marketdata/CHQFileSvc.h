#pragma once
// The quote file cache "HQFileSvc": fetches named files from the quote server for its client
// and keeps a copy of each under "HQFileCache/" in the core's temporary folder, with the
// index "HQFileInfo.json" (digest, length and time of every cached file). A request first
// asks the server for the file's length and digest; a cached copy with that digest and
// length is answered at once, otherwise the file is downloaded in chunks of 30000 bytes.
// The client gets the file as the answer "Local:HQFileSvc" under its job data number.
//
// Names that would leave the cache folder (absolute, "..", backslash) are refused. A
// download is kept only when its length and digest match what the server reported; the
// copy is written whole (temporary file, rename) before the index names it, so the index
// never points at a short or corrupt copy. Failures leave copy and index as they were.
//
// Options and Execute run on the client's thread, answers on the thread that delivers them:
// one lock guards the requests, never held while a session is called; a second one keeps
// the job data number of a failure notice with that notice.

#include "appcore/CDataServiceBase.h"
#include "foundation/Bytes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class CHQFileSvc : public CDataServiceBase {
 public:
  // Seconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;

  CHQFileSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore, Clock clock = {});
  ~CHQFileSvc() override;

  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "DownFile" (file name, 32-bit flag, 64-bit job data number) registers a request: 0, or
  // -1 for a name that would leave the cache folder. Other keys are logged and answer 0.
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  int GetOptV(LPCSTR, va_list) override { return 0; }
  // Starts the registered request of that number: 0, or 1 without a client or request.
  int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) override;
  void OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody, int nBodyLength,
                INT64 nJobData) override;
  // Announces the engine's failure under the request's number and ends the request.
  bool OnJobErr(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR lpszFuncName, int nErrType, LPCSTR lpszErrInfo,
                INT64 nJobData) override;

  // Where the cached copy of a name lives.
  std::string CachePath(const std::string& name) const;

 private:
  struct HQFileRequest {
    std::string m_strFileName;
    std::string m_strKey;
    std::string m_strLocalMD5;
    std::string m_strServerMD5;
    int m_nFileLen = 0;
    int m_nReceived = 0;
    std::vector<BYTE> m_data;
    int m_nFlag = 0;
  };

  void RequestFileInfo(const std::string& name, INT64 nJobData);
  void RequestFileChunk(INT64 nJobData);
  void Send(int nFunc, const platform::Bytes& body, INT64 nJobData);
  // The cached copy into the request when the index and the copy carry the server's digest.
  bool LoadCachedCopy(HQFileRequest& request, const std::string& digest);
  void OnFileInfoAns(std::span<const uint8_t> answer, INT64 nJobData);
  void OnFileChunkAns(std::span<const uint8_t> answer, INT64 nJobData);
  // Verifies a finished download, stores it and finishes the request.
  void FinishDownload(INT64 nJobData);
  bool StoreCopy(const HQFileRequest& request);
  void CompleteRequest(INT64 nJobData, int nErrCode, LPCSTR lpszText);
  void Notify(INT64 nJobData, int nErrCode, LPCSTR lpszText);

  Clock m_clock;
  qor::mobile::ILocalCfg* m_pFileInfoCfg = nullptr;
  std::recursive_mutex m_csRequests;
  std::unordered_map<INT64, std::unique_ptr<HQFileRequest>> m_mapRequests;
  std::recursive_mutex m_csNotify;
};

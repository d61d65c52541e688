#pragma once
// Uploads a local file as a chain of jobs of this class on an MC client: the starting job
// (the one given "TFSParam") sends the head and puts its own procedure in as the client's job
// filter; every finished job of the chain then yields the next one, a block of up to 2,046
// bytes ("QORDFS.UpLoadBody") read just before it goes, and after the last block the end
// ("QORDFS.UpLoadOver"); the starting job is delivered with the end's result. The client's
// earlier filter is back once the chain ends, fails or the starting job goes. Jobs of other
// classes finishing meanwhile go to that earlier filter, or pass.
//
// The local file is read only inside the sandbox folder "tmp" of the engine's home folder.
// Chain jobs check their answer's result byte, so a refused block or end fails the upload; a
// file that yields nothing before its announced size has been sent fails it too.
//
// Options: "TFSParam" (remote path, local path, overwrite int), "TFSParamRemotePath",
// "TFSParamLocalPath" (texts; the local path in GBK), "TFSParamCover" (int).

#include "zediv/CTAClient.h"
#include "zediv/CTAJob_InetTQL.h"
#include "zediv/RemoteFileSandbox.h"

#include <memory>
#include <string>

namespace qor::zediv {

class CTAJob_TFSUpLoad : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;
  static constexpr DWORD kBlockSize = 2046;
  static constexpr int kLeastRequestBuffer = 2558;

  CTAJob_TFSUpLoad();
  ~CTAJob_TFSUpLoad() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;

  // The client's job filter while the chain runs (user data: the starting job).
  static int ChainFilterProc(void* pUser, IJob* pJob, IJob** ppNext);

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  bool BuildHead();
  int OnChainJob(IJob* pJob, IJob** ppNext);
  // The next block, or the end once the file has been sent; null after a failure (the code).
  CTAOriginJob* MakeNextJob(int* pnFailure);
  void InstallFilter();
  void RestoreFilter();
  int Fail(DWORD dwCode);

  bool m_bContinuation = true;
  bool m_bFilterInstalled = false;
  CTAClient::JobFilterProc m_pSavedProc = nullptr;
  void* m_pSavedUser = nullptr;
  std::string m_strRemotePath;
  std::string m_strLocalPath;
  bool m_bOverwrite = false;
  std::unique_ptr<RemoteFileSandbox> m_pSandbox;
  UniqueFd m_file;
  DWORD m_nNextBlock = 0;
  bool m_bBlocksReady = false;
  INT64 m_nFileSize = 0;
  INT64 m_nBytesSent = 0;
  UINT64 m_nHandle = 0;
};

}  // namespace qor::zediv

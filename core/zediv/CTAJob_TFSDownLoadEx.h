#pragma once
// Downloads a file of the server's file store into a local file, going on across runs from
// the resume record a stopped download left ("QORDFS.DownLoadEX"). The local file lies in
// the sandbox folder "tmp" of the engine's home folder (ResumableDownloadFile); an engine
// without a home folder downloads nothing.
//
// Options: "TFSParam" (remote path, local path), "TFSParamRemotePath", "TFSParamLocalPath"
// (texts; the local path in GBK); "TFSCurrSize" and "TFSFullSize" read (int*). Every answer
// fragment calls "JobNotify". A finished job carries no body. An answer that ends before the
// last block fails the job (the record stays for the next run).

#include "zediv/CTAJob_InetTQL.h"
#include "zediv/RemoteFileSandbox.h"
#include "zediv/ResumableDownloadFile.h"

#include <memory>
#include <string>

namespace qor::zediv {

class CTAJob_TFSDownLoadEx : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;
  static constexpr LPCSTR kSandboxFolder = "tmp";

  CTAJob_TFSDownLoadEx();
  ~CTAJob_TFSDownLoadEx() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  std::string m_strRemotePath;
  std::string m_strLocalPath;
  std::unique_ptr<RemoteFileSandbox> m_pSandbox;
  // Declared after the sandbox it refers to, so it goes first.
  std::unique_ptr<ResumableDownloadFile> m_pFile;
  int m_nFragmentsSeen = 0;
};

}  // namespace qor::zediv

#pragma once
// Downloads a file of the server's file store in one run ("QORDFS.DownLoad"): the answer's
// first fragment announces the MD5, size and block count, every further fragment is a block
// written in the order it arrives. The data goes to the target's partial file inside the
// sandbox folder "tmp" of the engine's home folder and is renamed over the target only when
// the last block has arrived and the MD5 matches; any failure removes the partial file, and
// an answer that ends before the last block fails the job instead of passing as a success.
//
// Options: "TFSParam" (remote path, local path), "TFSParamRemotePath", "TFSParamLocalPath"
// (texts; the local path in GBK); "TFSCurrSize" and "TFSFullSize" read (int*). Every answer
// fragment calls "JobNotify". A finished job carries no body.

#include "zediv/CTAJob_InetTQL.h"
#include "zediv/RemoteFileSandbox.h"

#include <memory>
#include <span>
#include <string>

namespace qor::zediv {

class CTAJob_TFSDownLoad : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;
  static constexpr LPCSTR kSandboxFolder = "tmp";

  CTAJob_TFSDownLoad();
  ~CTAJob_TFSDownLoad() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  // False once the job has failed.
  bool OnFragment(std::span<const uint8_t> body);
  bool OnHeader(std::span<const uint8_t> body);
  bool OnBlock(std::span<const uint8_t> body);
  bool Finish();
  void Fail(LPCSTR lpszText);

  std::string m_strRemotePath;
  std::string m_strLocalPath;
  std::string m_strExpectedMD5;
  INT64 m_nFileSize = 0;
  DWORD m_nLastBlock = 0;
  DWORD m_nCurrentBlock = 0;
  bool m_bFailed = false;
  bool m_bComplete = false;
  std::unique_ptr<RemoteFileSandbox> m_pSandbox;
  std::string m_strRelative;
  UniqueFd m_file;
};

}  // namespace qor::zediv

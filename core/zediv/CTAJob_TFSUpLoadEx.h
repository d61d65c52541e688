#pragma once
// Uploads a local file to the server's file store in blocks inside one job: the head
// ("QORDFS.UpLoadHead": name, size, MD5, number of blocks) gets an upload handle and the
// largest block the store takes; then each answer lets one more block ("QORDFS.UpLoadBody")
// go out while fewer than the send window are unanswered; a refused block is sent again at
// the end of the queue until the retry limit of refusals in a row; when every block is
// accepted the end ("QORDFS.UpLoadOver") closes the upload, and its answer finishes the job.
//
// The local file lies in the sandbox folder "tmp" of the engine's home folder and is read one
// block at a time, just before the block is sent.
//
// Options: "TFSParam" (remote path, local path, overwrite int), "TFSParamRemotePath",
// "TFSParamLocalPath", "TFSParamCover", "TFSParamFlag", "RetryCount", "RateControl" (ints);
// "TFSCurrSize", "TFSFullSize" (int*) and "TFSServerPath" (LPSTR buffer, int* length in:
// room, out: copied, no terminator) read.
//
// The job's events and answers run on its one IO worker, one after another, so its state
// needs no lock.

#include "zediv/CTAJob_InetTQL.h"
#include "zediv/RemoteFileSandbox.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace qor::zediv {

class CTAJob_TFSUpLoadEx : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;
  static constexpr DWORD kDefaultRetry = 3;
  static constexpr DWORD kDefaultWindow = 13;

  CTAJob_TFSUpLoadEx();
  ~CTAJob_TFSUpLoadEx() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  struct Block {
    DWORD nOffset = 0;
    DWORD nLength = 0;
    DWORD nNumber = 0;
  };

  // One answer body; false once the job has completed.
  bool OnHead(std::span<const uint8_t> body);
  bool OnResult(DWORD dwSeqId, std::span<const uint8_t> body);
  void QueueBlocks();
  // The next request: a queued block, or the end once nothing is queued or in flight.
  void SendNext();
  SKEP_TRANSACTION* NewNamedRequest(CTAPeerBase* pPeer, LPCSTR lpszName, int nBody, int nEncryptWish);
  int RequestBufferSize() const;

  std::string m_strServerPath;
  std::string m_strRemotePath;
  std::string m_strLocalPath;
  bool m_bOverwrite = false;
  DWORD m_dwFlag = 0;
  std::unique_ptr<RemoteFileSandbox> m_pSandbox;
  UniqueFd m_file;
  DWORD m_nBlockSize = 0;
  INT64 m_nFileSize = 0;
  bool m_bHeadExpected = true;
  UINT64 m_nHandle = 0;
  DWORD m_nRetryLimit = kDefaultRetry;
  DWORD m_nWindow = kDefaultWindow;
  DWORD m_nFailures = 0;
  DWORD m_nSent = 0;
  DWORD m_nAnswered = 0;
  bool m_bEndSent = false;
  std::deque<Block> m_queue;
  std::map<DWORD, Block> m_inFlight;
};

}  // namespace qor::zediv

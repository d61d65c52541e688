/*
 * Feeds the answer's fragments to a ResumableDownloadFile, which holds the resume record and
 * judges each fragment, while this job handles paths, sending and errors. BuildRequest must open
 * the file first, because the request body is made from its record. OnAnswer passes on the
 * complete fragments in chain order and turns a reported failure into an engine error. Unlike the
 * plain download, nothing here removes a file on failure or destruction, so a later run can go on.
 */
#include "zediv/CTAJob_TFSDownLoadEx.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"
#include "zediv/RemoteFileCodec.h"

#include <cstdio>
#include <cstring>

namespace qor::zediv {

const CRTClass CTAJob_TFSDownLoadEx::classRT = {"CTAJob_TFSDownLoadEx", sizeof(CTAJob_TFSDownLoadEx),
                                                &RTConstruct<CTAJob_TFSDownLoadEx>, &CTAJob_InetTQL::classRT};

CTAJob_TFSDownLoadEx::CTAJob_TFSDownLoadEx() {
  ZedivLogPrintf(5, "CTAJob_TFSDownLoadEx(),0x%p", static_cast<void*>(this));
  SetName(RemoteFileCodec::kDownLoadEx);
  Set("NoEncrypt", "Y");
}

CTAJob_TFSDownLoadEx::~CTAJob_TFSDownLoadEx() {
  ZedivLogPrintf(5, "~CTAJob_TFSDownLoadEx(),0x%p", static_cast<void*>(this));
}

int CTAJob_TFSDownLoadEx::_set(LPCSTR lpszName, va_list args) {
  if (RemoteFileCodec::SetDownLoadPaths(lpszName, args, m_strRemotePath, m_strLocalPath)) return 0;
  return CTAJob_InetTQL::_set(lpszName, args);
}

int CTAJob_TFSDownLoadEx::_get(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "TFSCurrSize") || opt::Is(lpszName, "TFSFullSize")) {
    INT64 nValue = 0;
    // Both values come from the resume record, so progress counts what the record holds as
    // received; before a file exists both read as 0.
    if (m_pFile != nullptr) {
      nValue = opt::Is(lpszName, "TFSCurrSize") ? m_pFile->Record().nReceived : m_pFile->Record().nFileSize;
    }
    if (int* pn = va_arg(args, int*)) *pn = static_cast<int>(nValue);
    return 0;
  }
  return CTAJob_InetTQL::_get(lpszName, args);
}

void CTAJob_TFSDownLoadEx::BuildRequest() {
  const CDUZodava* pEngine = GetEngine();
  const std::string home = pEngine != nullptr ? pEngine->GetHomeDir() : std::string();
  // The old file object refers to the old sandbox, so it must go before m_pSandbox is replaced
  // below.
  m_pFile.reset();
  if (home.empty()) {
    CompleteWithEngineError(ResumableDownloadFile::kCode, ("DownLoad Failed. OpenFile " + m_strLocalPath).c_str());
    return;
  }
  m_pSandbox = std::make_unique<RemoteFileSandbox>(home + "/" + kSandboxFolder);
  m_pFile = std::make_unique<ResumableDownloadFile>(*m_pSandbox, m_strLocalPath);
  // Begin returns a failure or nothing; on failure the job completes with its code and text, and
  // no request is sent.
  if (const auto failure = m_pFile->Begin()) {
    CompleteWithEngineError(failure->dwCode, failure->text.c_str());
    return;
  }
  // The record goes into the request along with the remote path, so this has to follow a
  // successful Begin.
  const platform::Bytes body = RemoteFileCodec::DownLoadExBody(m_strRemotePath, m_pFile->Record());
  SetBody(body.data(), static_cast<int>(body.size()));
  m_nFragmentsSeen = 0;
  CTAJob_InetTQL::BuildRequest();
}

void CTAJob_TFSDownLoadEx::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  // Fragments one by one, as they come: a download is never joined in memory.
  CTABinaryJob::OnAnswer(pPeer, pTrans);  // NOLINT(bugprone-parent-virtual-call): skips the joining
  // Without a file object there is nowhere to put the data, so the fragments are freed unread, as
  // they are after an error.
  if (GetErrorType() != 0 || m_pFile == nullptr) {
    FreeFragments();
    return;
  }
  for (SKEP_MSG* pMsg = GetFragmentChain(); pMsg != nullptr && pMsg->m_bComplete; pMsg = pMsg->m_pNext) {
    const BYTE* pOption = nullptr;
    const BYTE* pBody = nullptr;
    int nOption = 0;
    int nBody = 0;
    pPeer->GetAnswerParts(pMsg, &pOption, &nOption, &pBody, &nBody);
    ++m_nFragmentsSeen;
    const auto failure =
        m_pFile->OnFragment(pBody != nullptr && nBody > 0 ? std::span<const uint8_t>(pBody, static_cast<size_t>(nBody))
                                                          : std::span<const uint8_t>());
    // The first failure ends the loop, so the remaining fragments are dropped and JobNotify is not
    // called for the failed one.
    if (failure) {
      CompleteWithEngineError(failure->dwCode, failure->text.c_str());
      break;
    }
    if (GetFragmentNotify() != nullptr) GetFragmentNotify()(GetFragmentNotifyUser(), ToIJob());
  }
  const bool bEnded = IsAnswerComplete();
  FreeFragments();
  // Reached with an ended answer and no completion yet, this means the last block never came. The
  // text carries the kBadBlock number, while the error code stays kCode.
  if (bEnded && GetCompletionCount() == 0 && !m_pFile->IsComplete()) {
    char text[64];
    std::snprintf(text, sizeof text, "DownLoad File Failed, %u", ResumableDownloadFile::kBadBlock);
    CompleteWithEngineError(ResumableDownloadFile::kCode, text);
  }
}

}  // namespace qor::zediv

/*
 * Runs a file upload as a relay between jobs. BuildRequest on the starting job measures the file,
 * sends the head and swaps the client's job filter; the filter calls then reach OnChainJob, which
 * has MakeNextJob build the following request. The file, offset, block number and handle stay in
 * the starting job, while the jobs it makes carry just a name and a ready body. OnAnswer must
 * accept the head before a block can go, and RestoreFilter undoes the swap.
 */
#include "zediv/CTAJob_TFSUpLoad.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobClassTable.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"
#include "zediv/RemoteFileCodec.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::zediv {

namespace {

constexpr int kFilterPass = CTAClientMC::kFilterPass;

}  // namespace

const CRTClass CTAJob_TFSUpLoad::classRT = {"CTAJob_TFSUpLoad", sizeof(CTAJob_TFSUpLoad),
                                            &RTConstruct<CTAJob_TFSUpLoad>, &CTAJob_InetTQL::classRT};

CTAJob_TFSUpLoad::CTAJob_TFSUpLoad() {
  ZedivLogPrintf(5, "CTAJob_TFSUpLoad(),0x%p", static_cast<void*>(this));
  SetName(RemoteFileCodec::kUpLoadHead);
  Set("Composite", "N");
  Set("NoEncrypt", "Y");
}

CTAJob_TFSUpLoad::~CTAJob_TFSUpLoad() {
  ZedivLogPrintf(5, "~CTAJob_TFSUpLoad(),0x%p", static_cast<void*>(this));
  // The installed filter holds this object as its user data, so it has to come out before the
  // object is gone.
  RestoreFilter();
}

int CTAJob_TFSUpLoad::_set(LPCSTR lpszName, va_list args) {
  // Only this option clears m_bContinuation and so makes a starting job. The single-value options
  // below leave the flag alone, and a job with the flag set sends the name and body it was given.
  if (opt::Is(lpszName, "TFSParam")) {
    m_strRemotePath = RemoteFileCodec::RemotePath(va_arg(args, LPCSTR));
    m_strLocalPath = opt::OrEmpty(va_arg(args, LPCSTR));
    m_bOverwrite = static_cast<BYTE>(va_arg(args, int)) != 0;
    m_bContinuation = false;
    return 0;
  }
  if (opt::Is(lpszName, "TFSParamRemotePath")) {
    m_strRemotePath = RemoteFileCodec::RemotePath(va_arg(args, LPCSTR));
    return 0;
  }
  if (opt::Is(lpszName, "TFSParamLocalPath")) {
    m_strLocalPath = opt::OrEmpty(va_arg(args, LPCSTR));
    return 0;
  }
  if (opt::Is(lpszName, "TFSParamCover")) {
    m_bOverwrite = static_cast<BYTE>(va_arg(args, int)) != 0;
    return 0;
  }
  return CTAJob_InetTQL::_set(lpszName, args);
}

void CTAJob_TFSUpLoad::InstallFilter() {
  CTAClient* pClient = GetTaClient();
  CTAClient::JobFilterProc pProc = &ChainFilterProc;
  void* pUser = this;
  // The swap leaves the client's former procedure and user data in the two locals; they are kept
  // so that OnChainJob can forward to them and RestoreFilter can put them back.
  pClient->SwapJobFilter(&pProc, &pUser);
  m_pSavedProc = pProc;
  m_pSavedUser = pUser;
  pClient->SetJobFilterClass(FindJobClass(classRT.lpszClassName), true);
  m_bFilterInstalled = true;
}

void CTAJob_TFSUpLoad::RestoreFilter() {
  if (!m_bFilterInstalled) return;
  // Clearing the flag first turns a second call into a no-op, as when Fail ends the chain and the
  // destructor runs later.
  m_bFilterInstalled = false;
  CTAClient* pClient = GetTaClient();
  if (pClient == nullptr) return;
  pClient->SetJobFilterClass(FindJobClass(classRT.lpszClassName), false);
  pClient->SwapJobFilter(&m_pSavedProc, &m_pSavedUser);
  m_pSavedProc = nullptr;
  m_pSavedUser = nullptr;
}

bool CTAJob_TFSUpLoad::BuildHead() {
  const CDUZodava* pEngine = GetEngine();
  const std::string home = pEngine != nullptr ? pEngine->GetHomeDir() : std::string();
  if (!home.empty()) {
    m_pSandbox = std::make_unique<RemoteFileSandbox>(home + "/" + "tmp");
    if (const auto relative = m_pSandbox->Confine(m_strLocalPath.c_str()))
      m_file = m_pSandbox->OpenForReading(*relative);
  }
  struct stat info {};
  if (!m_file.IsOpen() || ::fstat(m_file.Get(), &info) != 0) {
    CompleteWithEngineError(joberr::kCodeFailed, RemoteFileCodec::kUpLoadFailedText);
    return false;
  }
  if (dynamic_cast<CTAClientMC*>(GetTaClient()) == nullptr) {
    CompleteWithEngineError(joberr::kCodeFailed, "Client is NULL");
    return false;
  }
  if (CDUZodava::kPoolBaseSize < kLeastRequestBuffer) {
    CompleteWithEngineError(joberr::kCodeFailed, "ReqBufSize is illegal");
    return false;
  }
  m_nFileSize = info.st_size;
  const auto md5 = RemoteFileSandbox::MD5Text(m_file.Get());
  if (!md5) {
    CompleteWithEngineError(joberr::kCodeFailed, RemoteFileCodec::kUpLoadFailedText);
    return false;
  }
  // Rounds up to whole blocks: 5,000 bytes give (5000 + 2045) / 2046 = 3, and an empty file gives
  // 2045 / 2046 = 0.
  const auto nBlocks = static_cast<DWORD>((static_cast<UINT64>(m_nFileSize) + kBlockSize - 1) / kBlockSize);
  const platform::Bytes body = RemoteFileCodec::UpLoadHeadBody(m_bOverwrite, m_strRemotePath, *md5,
                                                               static_cast<UINT64>(m_nFileSize), nBlocks, 0);
  SetBody(body.data(), static_cast<int>(body.size()));
  SetName(RemoteFileCodec::kUpLoadHead);
  // Comes after the last failure return, so a head that cannot be built leaves the client's filter
  // untouched, yet before BuildRequest sends.
  InstallFilter();
  return true;
}

void CTAJob_TFSUpLoad::BuildRequest() {
  if (!m_bContinuation && !BuildHead()) return;
  CTAJob_InetTQL::BuildRequest();
}

void CTAJob_TFSUpLoad::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTAJob_InetTQL::OnAnswer(pPeer, pTrans);
  if (GetErrorType() != 0 || !IsAnswerComplete()) return;
  const BYTE* pBody = GetBody();
  const int nBody = GetBodyLength();
  // A zero first byte means accepted, for head, block and end alike; a missing or empty body
  // counts as a refusal.
  if (pBody == nullptr || nBody < 1 || pBody[0] != 0) {
    CompleteWithEngineError(joberr::kCodeFailed, RemoteFileCodec::kUpLoadFailedText);
    return;
  }
  if (m_bContinuation) return;
  const auto head = RemoteFileCodec::ReadUpLoadHeadAnswer(std::span<const uint8_t>(pBody, static_cast<size_t>(nBody)));
  if (!head) {
    CompleteWithEngineError(joberr::kCodeFailed, RemoteFileCodec::kUpLoadFailedText);
    return;
  }
  m_nHandle = head->nHandle;
  m_bBlocksReady = true;
}

int CTAJob_TFSUpLoad::ChainFilterProc(void* pUser, IJob* pJob, IJob** ppNext) {
  auto* pStart = static_cast<CTAJob_TFSUpLoad*>(pUser);
  if (pStart == nullptr || pJob == nullptr) return static_cast<int>(joberr::kCodeFailed);
  return pStart->OnChainJob(pJob, ppNext);
}

// Ends the chain for good or bad: the client gets its earlier filter back, the starting job's
// views are emptied, and the code becomes the filter's return value. OnChainJob passes 0 after a
// successful end.
int CTAJob_TFSUpLoad::Fail(DWORD dwCode) {
  RestoreFilter();
  ViewOption(nullptr, 0);
  ViewBody(nullptr, 0);
  return static_cast<int>(dwCode);
}

int CTAJob_TFSUpLoad::OnChainJob(IJob* pJob, IJob** ppNext) {
  CDUZodava* pEngine = GetEngine();
  CTAClient* pClient = GetTaClient();
  if (pEngine == nullptr || pClient == nullptr) return static_cast<int>(joberr::kCodeFailed);
  if (dynamic_cast<CTAClientMC*>(pClient) == nullptr) {
    SetJobError(CTAClientMC::kEngineErrorType, joberr::kCodeFailed, "Client is NULL");
    return Fail(joberr::kCodeFailed);
  }
  const std::string name = opt::ClassNameOf(pJob);
  if (name.empty()) return static_cast<int>(joberr::kCodeFailed);
  if (name != classRT.lpszClassName) {
    // If the saved procedure is this same function, it belongs to another starting job; it is not
    // called for jobs of other classes, and they pass instead.
    if (m_pSavedProc != nullptr && m_pSavedProc != &ChainFilterProc) return m_pSavedProc(m_pSavedUser, pJob, ppNext);
    return kFilterPass;
  }
  int nType = 0;
  pJob->Get("ErrType", &nType);
  if (nType != 0) return Fail(static_cast<DWORD>(nType));
  if (!m_file.IsOpen() || !m_bBlocksReady) {
    // The end has been answered: the chain is done.
    Fail(0);
    return 0;
  }
  int nFailure = 0;
  CTAOriginJob* pNext = MakeNextJob(&nFailure);
  if (pNext == nullptr) return Fail(static_cast<DWORD>(nFailure));
  if (ppNext != nullptr) *ppNext = pNext->ToIJob();
  return 0;
}

CTAOriginJob* CTAJob_TFSUpLoad::MakeNextJob(int* pnFailure) {
  // The new job keeps its default m_bContinuation of true, so its BuildRequest sends what is set
  // here and opens no file.
  CTAOriginJob* pNew = GetEngine()->NewJob(GetTaClient(), &classRT, 0, 0, 0);
  auto* pNext = dynamic_cast<CTAJob_TFSUpLoad*>(pNew);
  if (pNext == nullptr) {
    if (pNew != nullptr) pNew->Release();
    SetJobError(CTAClientMC::kEngineErrorType, kNoMemory, RemoteFileCodec::kUpLoadFailedText);
    *pnFailure = kNoMemory;
    return nullptr;
  }
  std::vector<uint8_t> data(kBlockSize);
  // The explicit offset makes the descriptor's own position irrelevant. A 5,000-byte file gives
  // reads of 2,046, 2,046 and 908 bytes at 0, 2,046 and 4,092, then 0 bytes at 5,000, which leads
  // to the end request. An empty file gets there on its first read.
  const ssize_t nRead = ::pread(m_file.Get(), data.data(), data.size(), m_nBytesSent);
  if (nRead > 0) {
    data.resize(static_cast<size_t>(nRead));
    const platform::Bytes body = RemoteFileCodec::UpLoadBlockBody(m_nHandle, m_nNextBlock++, data);
    pNext->SetName(RemoteFileCodec::kUpLoadBody);
    pNext->SetBody(body.data(), static_cast<int>(body.size()));
    m_nBytesSent += nRead;
    return pNext;
  }
  if (nRead < 0 || m_nBytesSent != m_nFileSize) {
    // The file shrank (or cannot be read) before its announced size went out: an empty block
    // would never end the upload.
    pNext->Release();
    SetJobError(CTAClientMC::kEngineErrorType, joberr::kCodeFailed, "fread failed");
    *pnFailure = static_cast<int>(joberr::kCodeFailed);
    return nullptr;
  }
  const platform::Bytes body = RemoteFileCodec::UpLoadEndBody(m_nHandle);
  pNext->SetName(RemoteFileCodec::kUpLoadOver);
  pNext->SetBody(body.data(), static_cast<int>(body.size()));
  // Marks the end as made: when that job finishes, OnChainJob finds the file closed and closes the
  // chain instead of asking for another job.
  m_file.Reset();
  m_bBlocksReady = false;
  return pNext;
}

}  // namespace qor::zediv

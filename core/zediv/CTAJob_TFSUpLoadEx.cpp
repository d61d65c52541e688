/*
 * Keeps a whole upload inside one job by sending its own follow-up requests from OnAnswer.
 * BuildRequest sends the head; OnHead takes the handle and block size from the answer and fills
 * m_queue; SendNext moves one block at a time from there to m_inFlight, keyed by sequence id;
 * OnResult drops an accepted block or puts a refused one back. When both containers are empty,
 * SendNext sends the end, and its accepted answer completes the job. The file must stay open until
 * then, as blocks are read when sent.
 */
#include "zediv/CTAJob_TFSUpLoadEx.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"
#include "zediv/RemoteFileCodec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

constexpr DWORD kCodeShortHead = 10013;
constexpr DWORD kCodeOptionTooLarge = 10018;
constexpr size_t kMaxOptionPart = 254;
// Block offsets are held as DWORDs, so this cap keeps the casts in QueueBlocks from losing high
// bits.
constexpr INT64 kMaxFileSize = 0xFFFFFFFFLL;

// pread may return fewer bytes than asked, so it is repeated from where it stopped: if 1,200 of
// 2,000 bytes arrive, the next call asks for 800 at nOffset + 1200. An interrupted call is
// retried. End of file before nLength counts as failure, so a file that shrank is not sent as a
// half-filled block.
bool ReadAllAt(int nFd, BYTE* pOut, size_t nLength, UINT64 nOffset) {
  size_t nDone = 0;
  while (nDone < nLength) {
    const ssize_t n = ::pread(nFd, pOut + nDone, nLength - nDone, static_cast<off_t>(nOffset + nDone));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    nDone += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const CRTClass CTAJob_TFSUpLoadEx::classRT = {"CTAJob_TFSUpLoadEx", sizeof(CTAJob_TFSUpLoadEx),
                                              &RTConstruct<CTAJob_TFSUpLoadEx>, &CTAJob_InetTQL::classRT};

CTAJob_TFSUpLoadEx::CTAJob_TFSUpLoadEx() {
  ZedivLogPrintf(5, "CTAJob_TFSUpLoadEx(),0x%p", static_cast<void*>(this));
  SetName(RemoteFileCodec::kUpLoadHead);
  Set("NoEncrypt", "Y");
}

CTAJob_TFSUpLoadEx::~CTAJob_TFSUpLoadEx() { ZedivLogPrintf(5, "~CTAJob_TFSUpLoadEx(),0x%p", static_cast<void*>(this)); }

int CTAJob_TFSUpLoadEx::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "TFSParam")) {
    m_strRemotePath = RemoteFileCodec::RemotePath(va_arg(args, LPCSTR));
    m_strLocalPath = opt::OrEmpty(va_arg(args, LPCSTR));
    // Just the low byte decides: 1 and 257 mean overwrite, 256 does not.
    m_bOverwrite = (va_arg(args, int) & 0xFF) != 0;
  } else if (opt::Is(lpszName, "TFSParamRemotePath")) {
    m_strRemotePath = RemoteFileCodec::RemotePath(va_arg(args, LPCSTR));
  } else if (opt::Is(lpszName, "TFSParamLocalPath")) {
    m_strLocalPath = opt::OrEmpty(va_arg(args, LPCSTR));
  } else if (opt::Is(lpszName, "TFSParamCover")) {
    m_bOverwrite = (va_arg(args, int) & 0xFF) != 0;
  } else if (opt::Is(lpszName, "TFSParamFlag")) {
    m_dwFlag = static_cast<DWORD>(va_arg(args, int));
  } else if (opt::Is(lpszName, "RetryCount")) {
    m_nRetryLimit = static_cast<DWORD>(va_arg(args, int));
  } else if (opt::Is(lpszName, "RateControl")) {
    m_nWindow = static_cast<DWORD>(va_arg(args, int));
  } else {
    return CTAJob_InetTQL::_set(lpszName, args);
  }
  return 0;
}

int CTAJob_TFSUpLoadEx::_get(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "TFSCurrSize") || opt::Is(lpszName, "TFSFullSize")) {
    INT64 nValue = m_nFileSize;
    if (opt::Is(lpszName, "TFSCurrSize"))
      nValue -= static_cast<INT64>(m_nBlockSize) * static_cast<INT64>(m_queue.size());
    if (int* pn = va_arg(args, int*)) *pn = static_cast<int>(nValue);
    return 0;
  }
  if (opt::Is(lpszName, "TFSServerPath")) {
    LPSTR lpBuffer = va_arg(args, LPSTR);
    int* pnLength = va_arg(args, int*);
    RemoteFileCodec::CopyServerPath(m_strServerPath, m_strRemotePath, lpBuffer, pnLength);
    return 0;
  }
  return CTAJob_InetTQL::_get(lpszName, args);
}

int CTAJob_TFSUpLoadEx::RequestBufferSize() const { return CDUZodava::kPoolBaseSize; }

void CTAJob_TFSUpLoadEx::BuildRequest() {
  const CDUZodava* pEngine = GetEngine();
  const std::string home = pEngine != nullptr ? pEngine->GetHomeDir() : std::string();
  if (!home.empty()) {
    m_pSandbox = std::make_unique<RemoteFileSandbox>(home + "/" + "tmp");
    if (const auto relative = m_pSandbox->Confine(m_strLocalPath.c_str()))
      m_file = m_pSandbox->OpenForReading(*relative);
  }
  struct stat info {};
  if (!m_file.IsOpen() || ::fstat(m_file.Get(), &info) != 0) {
    CompleteWithEngineError(joberr::kCodeFailed, "Can Not Open File");
    return;
  }
  m_nFileSize = info.st_size;
  const int nBuffer = RequestBufferSize();
  if (nBuffer <= 511) {
    CompleteWithEngineError(joberr::kCodeFailed, "ReqBufSize is illegal");
    return;
  }
  if (m_nFileSize > kMaxFileSize) {
    CompleteWithEngineError(joberr::kCodeFailed, "File is too big");
    return;
  }
  // Holds 512 bytes of the request buffer back from the block data. This is the local upper limit;
  // OnHead may lower it to what the store takes.
  m_nBlockSize = static_cast<DWORD>(nBuffer - 512);
  const auto md5 = RemoteFileSandbox::MD5Text(m_file.Get());
  if (!md5) {
    CompleteWithEngineError(joberr::kCodeFailed, "Can Not Open File");
    return;
  }
  const auto nBlocks = static_cast<DWORD>((static_cast<UINT64>(m_nFileSize) + m_nBlockSize - 1) / m_nBlockSize);
  const platform::Bytes body = RemoteFileCodec::UpLoadHeadBody(m_bOverwrite, m_strRemotePath, *md5,
                                                               static_cast<UINT64>(m_nFileSize), nBlocks, m_dwFlag);
  SetBody(body.data(), static_cast<int>(body.size()));
  // The head counts as the first request sent and is matched by m_nAnswered = 1 in OnHead, so that
  // m_nSent - m_nAnswered gives the number of unanswered requests while blocks go out.
  m_nSent = 1;
  CTAJob_InetTQL::BuildRequest();
}

void CTAJob_TFSUpLoadEx::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  int nType = 0;
  int nCode = 0;
  char text[kErrorTextSize] = {};
  // A failed transaction ends the job before messages are taken, so this return has no chain to
  // free.
  if (!CheckTransactionStatus(pTrans, &nType, &nCode, text, sizeof(text))) {
    CompleteWithResult(static_cast<DWORD>(nType), static_cast<DWORD>(nCode), "%s", text);
    return;
  }
  SKEP_MSG* pChain = pPeer->TakeReadyMessages(pTrans, FALSE);
  // Only an answer lets another request go: the request's own send ends here too.
  if (pChain == nullptr) return;
  for (SKEP_MSG* pMsg = pChain; pMsg != nullptr && GetCompletionCount() == 0; pMsg = pMsg->m_pNext) {
    if (!UnpackAndCheckAnswer(pTrans, pPeer, pMsg, &nType, &nCode, text, sizeof(text))) {
      CompleteWithResult(static_cast<DWORD>(nType), static_cast<DWORD>(nCode), "%s", text);
      break;
    }
    const BYTE* pOption = nullptr;
    const BYTE* pBody = nullptr;
    int nOption = 0;
    int nBody = 0;
    pPeer->GetAnswerParts(pMsg, &pOption, &nOption, &pBody, &nBody);
    CTAAnswerIds ids;
    if (pPeer->ReadAnswerIds(pMsg, ids)) SetLastCmdNo(static_cast<WORD>(ids.nCommand));
    const std::span<const uint8_t> body = pBody != nullptr && nBody > 0
        ? std::span<const uint8_t>(pBody, static_cast<size_t>(nBody))
        : std::span<const uint8_t>();
    // An empty body is passed over without counting as an answer, which also lets OnHead and
    // OnResult read body[0] without a length test.
    const bool bGoesOn = body.empty() || (m_bHeadExpected ? OnHead(body) : OnResult(pTrans->m_dwSeqId, body));
    if (GetFragmentNotify() != nullptr) GetFragmentNotify()(GetFragmentNotifyUser(), ToIJob());
    if (!bGoesOn) break;
  }
  // A break from the loop arrives here too, so the chain is freed on failure as well. The views
  // are emptied with it so that they cannot outlast the messages.
  GetModel()->FreeMsgChain(&pChain);
  ViewOption(nullptr, 0);
  ViewBody(nullptr, 0);
  // At most one request goes out per call. The window test adds instead of subtracting, so the
  // unsigned counters cannot wrap: with a window of 13 and one answer, sending goes on while
  // m_nSent is below 14. The window must be at least 1, since after the head 1 < 0 + 1 is false.
  // The file test stops further sends once SendNext has closed it for the end.
  if (GetCompletionCount() == 0 && !IsAnswerComplete() && m_nHandle != 0 && m_file.IsOpen() &&
      m_nSent < m_nWindow + m_nAnswered) {
    SendNext();
  }
}

bool CTAJob_TFSUpLoadEx::OnHead(std::span<const uint8_t> body) {
  const auto answer = RemoteFileCodec::ReadUpLoadHeadAnswer(body);
  if (!answer) {
    char text[64];
    std::snprintf(text, sizeof text, "UpLoad File Failed! %u", static_cast<unsigned>(body[0]));
    CompleteWithEngineError(kCodeShortHead, text);
    return false;
  }
  // A store that takes no bytes per block could never be sent the file.
  if (answer->bResult != 0 || answer->nLargestBlock == 0) {
    CompleteWithEngineError(joberr::kCodeFailed, RemoteFileCodec::kUpLoadFailedText);
    return false;
  }
  m_nHandle = answer->nHandle;
  m_strServerPath = answer->serverPath;
  m_nAnswered = 1;
  m_bHeadExpected = false;
  // Has to be settled before QueueBlocks, which divides the file by this size; a zero from the
  // store was turned away above.
  m_nBlockSize = std::min(m_nBlockSize, answer->nLargestBlock);
  QueueBlocks();
  return true;
}

// Cuts the file into full blocks and a shorter tail. With 5,000 bytes and blocks of 2,046, the
// entries are offsets 0, 2,046 and 4,092 with lengths 2,046, 2,046 and 908, numbered 0 to 2. An
// exact multiple has no tail, and an empty file queues nothing, so SendNext goes straight to the
// end.
void CTAJob_TFSUpLoadEx::QueueBlocks() {
  const auto nSize = static_cast<UINT64>(m_nFileSize);
  const UINT64 nWhole = nSize / m_nBlockSize;
  for (UINT64 i = 0; i < nWhole; ++i) {
    m_queue.push_back({static_cast<DWORD>(i * m_nBlockSize), m_nBlockSize, static_cast<DWORD>(i)});
  }
  if (nSize % m_nBlockSize != 0) {
    m_queue.push_back({static_cast<DWORD>(nWhole * m_nBlockSize), static_cast<DWORD>(nSize % m_nBlockSize),
                       static_cast<DWORD>(nWhole)});
  }
  ZedivLogPrintf(5, "CTAJob_TFSUpLoadEx, File Block=%u", static_cast<unsigned>(m_queue.size()));
}

bool CTAJob_TFSUpLoadEx::OnResult(DWORD dwSeqId, std::span<const uint8_t> body) {
  const BYTE bResult = body[0];
  // Block answers are recognised by sequence id. An unknown id is ignored until the end has been
  // sent; after that it is taken as the end's answer.
  const auto it = m_inFlight.find(dwSeqId);
  if (it == m_inFlight.end()) {
    // The end's answer: a refused end (the store found the file incomplete or changed) is a
    // failed upload, never a success.
    if (!m_bEndSent) return true;
    if (bResult != 0) {
      CompleteWithEngineError(joberr::kCodeFailed, RemoteFileCodec::kUpLoadFailedText);
      return false;
    }
    SetAnswerComplete(true);
    return false;
  }
  ++m_nAnswered;
  if (bResult == 0) {
    m_nFailures = 0;
    m_inFlight.erase(it);
    return true;
  }
  // The counter is shared by all blocks and is reset by an accepted one, so it measures refusals
  // in a row. With a limit of 3, two refusals are queued again and the third fails the job; a
  // limit of 0 or 1 fails on the first.
  if (++m_nFailures >= m_nRetryLimit) {
    char text[96];
    std::snprintf(text, sizeof text, "UpLoad File Failed! %u, retry count=%u", static_cast<unsigned>(bResult),
                  static_cast<unsigned>(m_nFailures));
    CompleteWithEngineError(joberr::kCodeFailed, text);
    return false;
  }
  ZedivLogPrintf(5, "CTAJob_TFSUpLoad<0x%p>:\tretry send block =%u", static_cast<void*>(this),
                 static_cast<unsigned>(it->second.nNumber));
  // The copy must come before the erase, which destroys the entry that the iterator points to.
  m_queue.push_back(it->second);
  m_inFlight.erase(it);
  return true;
}

// Makes a request whose option part is the name with its terminating zero, which counts towards
// the 254-byte limit. The caller fills the body and must release the transaction. Null means the
// job has already been completed with an error, so callers just return. A null peer ends up there
// too, because the test on pTrans comes before pPeer is used.
SKEP_TRANSACTION* CTAJob_TFSUpLoadEx::NewNamedRequest(CTAPeerBase* pPeer, LPCSTR lpszName, int nBody,
                                                      int nEncryptWish) {
  const std::string option = std::string(lpszName) + '\0';
  if (option.size() > kMaxOptionPart) {
    CompleteWithEngineError(kCodeOptionTooLarge, joberr::kTextParamsTooLarge);
    return nullptr;
  }
  const int nOption = static_cast<int>(option.size());
  auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer);
  SKEP_TRANSACTION* pTrans = pTaPeer != nullptr
      ? pTaPeer->NewRequestEx(kCommand, nOption, nBody, 0, nEncryptWish)
      : (pPeer != nullptr ? pPeer->NewRequest(kCommand, nOption, nBody, 0) : nullptr);
  BYTE* pOption = nullptr;
  if (pTrans == nullptr || !pPeer->GetRequestParts(pTrans, &pOption, nullptr, nullptr) || pOption == nullptr) {
    if (pTrans != nullptr) GetModel()->ReleaseTransaction(pTrans);
    CompleteWithEngineError(kNoMemory, RemoteFileCodec::kUpLoadFailedText);
    return nullptr;
  }
  std::memcpy(pOption, option.data(), option.size());
  return pTrans;
}

void CTAJob_TFSUpLoadEx::SendNext() {
  CTAPeerBase* pPeer = GetTaPeer();
  if (!m_queue.empty()) {
    const Block block = m_queue.front();
    m_queue.pop_front();
    SKEP_TRANSACTION* pTrans = NewNamedRequest(pPeer, RemoteFileCodec::kUpLoadBody,
                                               static_cast<int>(RemoteFileCodec::kUpLoadBlockHead + block.nLength), 0);
    if (pTrans == nullptr) return;
    BYTE* pBody = nullptr;
    pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr);
    // Built with no data, this gives just the fixed head, so the length in it has to be
    // overwritten below, low byte first: 2,046 is 0x7FE and becomes FE 07 00 00. Reading straight
    // into the request then saves a second buffer. The head's size must match kUpLoadBlockHead,
    // which sized the body.
    const platform::Bytes head = RemoteFileCodec::UpLoadBlockBody(m_nHandle, block.nNumber, {});
    std::memcpy(pBody, head.data(), head.size());
    // The block's own length, then its bytes read just before they go.
    pBody[14] = static_cast<BYTE>(block.nLength);
    pBody[15] = static_cast<BYTE>(block.nLength >> 8);
    pBody[16] = static_cast<BYTE>(block.nLength >> 16);
    pBody[17] = static_cast<BYTE>(block.nLength >> 24);
    if (!ReadAllAt(m_file.Get(), pBody + head.size(), block.nLength, block.nOffset)) {
      GetModel()->ReleaseTransaction(pTrans);
      CompleteWithEngineError(joberr::kCodeFailed, "fread failed");
      return;
    }
    // Recorded ahead of the send so that OnResult can find the block by its sequence id, and
    // resend it if refused.
    m_inFlight[pTrans->m_dwSeqId] = block;
    ++m_nSent;
    ZedivLogPrintf(5, "CTAJob_TFSUpLoad<0x%p>:\tSend Fragment=%u, Send Size=%u", static_cast<void*>(this),
                   static_cast<unsigned>(block.nNumber), static_cast<unsigned>(block.nLength));
    SendTransaction(pTrans, pPeer, 0);
    GetModel()->ReleaseTransaction(pTrans);
    return;
  }
  // A block in flight may still be refused and return to the queue, so the end has to wait for the
  // last answer.
  if (!m_inFlight.empty()) return;
  const CTAClient* pClient = GetTaClient();
  // Blocks ask for encryption level 0, but the end asks for the level of the client's identity, or
  // 0 without one.
  const int nWish =
      pClient != nullptr && pClient->GetIdentity() != nullptr ? pClient->GetIdentity()->GetEncryptLv() : 0;
  SKEP_TRANSACTION* pTrans = NewNamedRequest(pPeer, RemoteFileCodec::kUpLoadOver, 8, nWish);
  if (pTrans == nullptr) return;
  BYTE* pBody = nullptr;
  pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr);
  const platform::Bytes end = RemoteFileCodec::UpLoadEndBody(m_nHandle);
  std::memcpy(pBody, end.data(), end.size());
  // Set before the send, so that OnResult takes the answer as the end's. Closing the file keeps
  // OnAnswer from calling SendNext again.
  m_bEndSent = true;
  m_file.Reset();
  SendTransaction(pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(pTrans);
}

}  // namespace qor::zediv

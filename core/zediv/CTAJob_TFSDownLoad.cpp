/*
 * Streams a file from the answer's fragments to disk. BuildRequest opens the partial file before
 * anything is sent; OnAnswer then hands each fragment to OnFragment, which takes the first as the
 * header and the later ones as blocks, and the last block leads to Finish, which checks and
 * renames the file. The steps share the open file, the relative path and the size and block
 * counters, and errors found in the answer go through Fail, which also cleans up.
 */
#include "zediv/CTAJob_TFSDownLoad.h"

#include "clib/ClibFileWrite.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"
#include "zediv/RemoteFileCodec.h"

#include <cstring>
#include <unistd.h>

namespace qor::zediv {

namespace {

constexpr LPCSTR kTextDownLoadFailed = "DownLoad File Failed";

}  // namespace

const CRTClass CTAJob_TFSDownLoad::classRT = {"CTAJob_TFSDownLoad", sizeof(CTAJob_TFSDownLoad),
                                              &RTConstruct<CTAJob_TFSDownLoad>, &CTAJob_InetTQL::classRT};

CTAJob_TFSDownLoad::CTAJob_TFSDownLoad() {
  ZedivLogPrintf(5, "CTAJob_TFSDownLoad(),0x%p", static_cast<void*>(this));
  SetName(RemoteFileCodec::kDownLoad);
  Set("NoEncrypt", "Y");
}

CTAJob_TFSDownLoad::~CTAJob_TFSDownLoad() {
  ZedivLogPrintf(5, "~CTAJob_TFSDownLoad(),0x%p", static_cast<void*>(this));
  // A job destroyed before it finished leaves no partial file. m_strRelative is set only after
  // that file was opened, so a job that never got so far removes nothing.
  if (m_pSandbox != nullptr && !m_bComplete && !m_strRelative.empty()) {
    m_file.Reset();
    m_pSandbox->Remove(RemoteFileSandbox::PartialPath(m_strRelative));
  }
}

int CTAJob_TFSDownLoad::_set(LPCSTR lpszName, va_list args) {
  if (RemoteFileCodec::SetDownLoadPaths(lpszName, args, m_strRemotePath, m_strLocalPath)) return 0;
  return CTAJob_InetTQL::_set(lpszName, args);
}

int CTAJob_TFSDownLoad::_get(LPCSTR lpszName, va_list args) {
  // An estimate from block numbers, not a count of bytes: with size 1000 and last block 3, block 1
  // gives 1000 / 3 * 1 = 333. A last block of 0 would divide by zero, so then the full size is
  // returned, which is 0 until the header has come.
  if (opt::Is(lpszName, "TFSCurrSize")) {
    const INT64 nValue = m_nLastBlock != 0
        ? static_cast<INT64>(static_cast<UINT64>(m_nFileSize) / m_nLastBlock * m_nCurrentBlock)
        : m_nFileSize;
    if (int* pn = va_arg(args, int*)) *pn = static_cast<int>(nValue);
    return 0;
  }
  if (opt::Is(lpszName, "TFSFullSize")) {
    if (int* pn = va_arg(args, int*)) *pn = static_cast<int>(m_nFileSize);
    return 0;
  }
  return CTAJob_InetTQL::_get(lpszName, args);
}

// Closes the file before removing it, then completes the job with the error. The flag makes
// OnFragment reject whatever arrives afterwards.
void CTAJob_TFSDownLoad::Fail(LPCSTR lpszText) {
  m_bFailed = true;
  m_file.Reset();
  if (m_pSandbox != nullptr && !m_strRelative.empty())
    m_pSandbox->Remove(RemoteFileSandbox::PartialPath(m_strRelative));
  CompleteWithEngineError(joberr::kCodeFailed, lpszText);
}

void CTAJob_TFSDownLoad::BuildRequest() {
  const CDUZodava* pEngine = GetEngine();
  const std::string home = pEngine != nullptr ? pEngine->GetHomeDir() : std::string();
  const std::string openFailed = "DownLoad Failed. OpenFile " + m_strLocalPath;
  if (home.empty()) {
    CompleteWithEngineError(joberr::kCodeFailed, openFailed.c_str());
    return;
  }
  m_pSandbox = std::make_unique<RemoteFileSandbox>(home + "/" + kSandboxFolder);
  // The local path comes from the caller, so only the relative path that Confine returns is used
  // to open, rename or remove files.
  const auto relative = m_pSandbox->Confine(m_strLocalPath.c_str());
  if (relative) m_file = m_pSandbox->OpenForWriting(RemoteFileSandbox::PartialPath(*relative), true);
  if (!relative || !m_file.IsOpen()) {
    CompleteWithEngineError(joberr::kCodeFailed, openFailed.c_str());
    return;
  }
  m_strRelative = *relative;
  const platform::Bytes body = RemoteFileCodec::DownLoadBody(m_strRemotePath);
  SetBody(body.data(), static_cast<int>(body.size()));
  CTAJob_InetTQL::BuildRequest();
}

bool CTAJob_TFSDownLoad::OnHeader(std::span<const uint8_t> body) {
  // Reading the first byte needs no length check here because OnFragment has already turned away
  // empty bodies.
  if (body[0] != 0) {
    Fail("DownLoad File Failed, Result");
    return false;
  }
  const auto header = RemoteFileCodec::ReadDownLoadHeader(body, false);
  if (!header) {
    Fail("Data is Error");
    return false;
  }
  // A size of 0 must not pass, since OnFragment takes m_nFileSize == 0 to mean that the header is
  // still due. A block count of 0 would wrap round in the subtraction below; a count of 5 makes
  // block 4 the last.
  if (header->nFileSize <= 0 || header->nBlocks == 0) {
    Fail("DownLoad File Failed, FileSize");
    return false;
  }
  m_strExpectedMD5 = header->md5Text;
  m_nFileSize = header->nFileSize;
  m_nLastBlock = static_cast<DWORD>(header->nBlocks - 1);
  return true;
}

// Closes the writing handle, reads the partial file back for its MD5 and renames it only on a
// match, so the target name never shows unchecked data.
bool CTAJob_TFSDownLoad::Finish() {
  m_file.Reset();
  const std::string partial = RemoteFileSandbox::PartialPath(m_strRelative);
  UniqueFd reading = m_pSandbox->OpenForReading(partial);
  const auto md5 = reading.IsOpen() ? RemoteFileSandbox::MD5Text(reading.Get()) : std::nullopt;
  // An empty expected MD5 is refused explicitly, because comparing zero characters would match any
  // file.
  if (!md5 || m_strExpectedMD5.empty() || md5->compare(0, m_strExpectedMD5.size(), m_strExpectedMD5) != 0 ||
      !m_pSandbox->Rename(partial, m_strRelative)) {
    Fail(kTextDownLoadFailed);
    return false;
  }
  // The file stays open for reading until the job goes.
  m_file = std::move(reading);
  m_bComplete = true;
  return true;
}

bool CTAJob_TFSDownLoad::OnBlock(std::span<const uint8_t> body) {
  const auto block = RemoteFileCodec::ReadDownLoadBlock(body);
  // A block that cannot be read, comes after completion or cannot be written in full fails the
  // job.
  if (!block || m_bComplete || !m_file.IsOpen() ||
      !clibWriteAll(m_file.Get(), block->data.data(), block->data.size())) {
    Fail(kTextDownLoadFailed);
    return false;
  }
  m_nCurrentBlock = block->nNumber;
  // The block with the last number triggers the final check, and its outcome decides whether the
  // loop in OnAnswer goes on.
  return block->nNumber != m_nLastBlock || Finish();
}

bool CTAJob_TFSDownLoad::OnFragment(std::span<const uint8_t> body) {
  if (body.empty() || m_bFailed) {
    Fail("Data is Error");
    return false;
  }
  return m_nFileSize == 0 ? OnHeader(body) : OnBlock(body);
}

void CTAJob_TFSDownLoad::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  // Fragments one by one, as they come: a download is never joined in memory.
  CTABinaryJob::OnAnswer(pPeer, pTrans);  // NOLINT(bugprone-parent-virtual-call): skips the joining
  if (GetErrorType() != 0 || m_pSandbox == nullptr) {
    FreeFragments();
    return;
  }
  // Stops at the first fragment not yet complete. The chain is freed after the loop, so the next
  // call does not write the same blocks again.
  for (SKEP_MSG* pMsg = GetFragmentChain(); pMsg != nullptr && pMsg->m_bComplete; pMsg = pMsg->m_pNext) {
    const BYTE* pOption = nullptr;
    const BYTE* pBody = nullptr;
    int nOption = 0;
    int nBody = 0;
    pPeer->GetAnswerParts(pMsg, &pOption, &nOption, &pBody, &nBody);
    const bool bGoOn =
        OnFragment(pBody != nullptr && nBody > 0 ? std::span<const uint8_t>(pBody, static_cast<size_t>(nBody))
                                                 : std::span<const uint8_t>());
    if (!bGoOn) break;
    if (GetFragmentNotify() != nullptr) GetFragmentNotify()(GetFragmentNotifyUser(), ToIJob());
  }
  const bool bEnded = IsAnswerComplete();
  FreeFragments();
  // The completion count keeps a failure already reported in the loop from being reported a second
  // time.
  if (bEnded && GetCompletionCount() == 0 && !m_bComplete) Fail(kTextDownLoadFailed);
}

}  // namespace qor::zediv

/*
 * Downloads named files in chunks, checks them against the server's MD5 and keeps a copy on disk
 * for later requests. "DownFile" registers a request under the caller's job data, and Execute then
 * asks for the file's length and digest. That answer either ends the request from the cached copy
 * or starts a loop in which each full chunk asks for the next, until FinishDownload verifies the
 * whole. The requests live in m_mapRequests under m_csRequests; each step looks its request up
 * again by job data, and sends or completes only after releasing that lock.
 */
#include "marketdata/CHQFileSvc.h"

#include "appcore/CFileSecurityMag.h"
#include "marketdata/HQFileRecords.h"
#include "appcore/XLog.h"
#include "clib/ClibMD5.h"
#include "docs/CJsonVariant.h"
#include "foundation/FileIO.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include <strings.h>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;

namespace {

constexpr LPCSTR kIndexName = "HQFileInfo.json";
constexpr LPCSTR kCacheFolder = "HQFileCache/";
constexpr int kFailed = -1;

constexpr LPCSTR kNoFile = "\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda";  // 文件不存在
constexpr LPCSTR kBadState = "\xd7\xb4\xcc\xac\xb4\xed\xce\xf3";  // 状态错误
constexpr LPCSTR kBadDownState = "\xcf\xc2\xd4\xd8\xd7\xb4\xcc\xac\xb4\xed\xce\xf3";  // 下载状态错误
constexpr LPCSTR kNoJob = "Job\xc9\xea\xc7\xeb\xca\xa7\xb0\xdc";  // Job申请失败
constexpr LPCSTR kBadDownload = "\xce\xc4\xbc\xfe\xd0\xa3\xd1\xe9\xca\xa7\xb0\xdc";  // 文件校验失败
constexpr LPCSTR kFromCache =
    "\xd6\xb1\xbd\xd3\xb7\xb5\xbb\xd8\xb1\xbe\xb5\xd8\xbb\xba\xb4\xe6\xca\xfd\xbe\xdd";  // 直接返回本地缓存数据
constexpr LPCSTR kNoKey = "\xb2\xbb\xb4\xe6\xd4\xda"
                          "Key=%s";  // 不存在Key=%s
constexpr LPCSTR kNoMapping =
    "\xb2\xe9\xd5\xd2\xb4\xe6\xd4\xda\xd3\xb3\xc9\xe4\xca\xa7\xb0\xdc(%d)";  // 查找存在映射失败(%d)
constexpr LPCSTR kBadName = "\xce\xc4\xbc\xfe\xc3\xfb\xb2\xbb\xba\xcf\xb7\xa8(%s)";  // 文件名不合法(%s)

// The bytes carry the digest the server reported (hex, either case).
bool DigestMatches(const std::vector<BYTE>& bytes, const std::string& digest) {
  // An MD5 is 16 bytes, so its hex form takes 32 characters and the terminating zero.
  char hex[33] = {};
  clibMD5ToHex(bytes.data(), static_cast<int>(bytes.size()), hex);
  // An empty digest matches nothing, so a file without a reported digest cannot pass as verified.
  return !digest.empty() && strcasecmp(hex, digest.c_str()) == 0;
}

}  // namespace

const qor::mobile::DataServiceClassInfo CHQFileSvc::kInfo = {"CHQFileSvc", "HQFileSvc", sizeof(CHQFileSvc), 0,
                                                             &CHQFileSvc::Create};

qor::mobile::IDataService* CHQFileSvc::Create(IMBClient* pIOwner, IAppCore* pICore) {
  return new CHQFileSvc(pIOwner, pICore);
}

CHQFileSvc::CHQFileSvc(IMBClient* pIOwner, IAppCore* pICore, Clock clock)
    : CDataServiceBase(pIOwner, pICore, "HQFileSvc", 0), m_clock(std::move(clock)) {
  // An empty clock falls back to the system time in seconds; a caller can pass its own to control
  // the "UpdateTime" stamp.
  if (!m_clock) m_clock = [] { return static_cast<INT64>(std::time(nullptr)); };
  pICore->AddEventHook(this);
  // The index keeps digest and length for each cached file. The later uses test this pointer:
  // without an index, downloads still work but no copy is recorded or reused.
  m_pFileInfoCfg = pICore->CreateLocalCfg(kIndexName, qor::mobile::CfgType_Json, pICore->GetTmpPath(), false);
  MLOG_MUST(m_pFileInfoCfg != nullptr, "m_pFileInfoCfg != NULL");
}

CHQFileSvc::~CHQFileSvc() {
  // The hook goes first, so the core no longer holds this object as a hook while its requests are
  // being destroyed.
  m_pIAppCore->RemoveEventHook(this);
  std::lock_guard lock(m_csRequests);
  m_mapRequests.clear();
}

std::string CHQFileSvc::CachePath(const std::string& name) const {
  const LPCSTR lpszTmp = m_pIAppCore->GetTmpPath();
  // The parts are joined as they stand, so the temp path must bring its own trailing separator:
  // "/tmp/" gives "/tmp/HQFileCache/name", while "/tmp" would give "/tmpHQFileCache/name".
  return std::string(lpszTmp ? lpszTmp : "") + kCacheFolder + name;
}

int CHQFileSvc::SetOptV(LPCSTR lpszKey, va_list args) {
  if (!lpszKey || std::strcmp(lpszKey, "DownFile") != 0) {
    MLOG_NOTICE(0, kNoKey, lpszKey ? lpszKey : "");
    return 0;
  }
  // The arguments are name, flag and job data, in that order. The job data must be passed as a
  // 64-bit value, since a plain int would be misread here.
  const LPCSTR lpszName = va_arg(args, LPCSTR);
  const int nFlag = va_arg(args, int);
  const INT64 nJobData = va_arg(args, INT64);
  auto request = std::make_unique<HQFileRequest>();
  request->m_strFileName = lpszName ? lpszName : "";
  // The name becomes part of a cache path and of the requests to the server, so it is checked
  // before anything is registered.
  if (!hqfile::IsSafeName(request->m_strFileName)) {
    MLOG_WARN(kFailed, kBadName, request->m_strFileName.c_str());
    return kFailed;
  }
  request->m_nFlag = nFlag;
  request->m_strKey = hqfile::IndexKey(request->m_strFileName);
  {
    std::lock_guard lock(m_csNotify);
    m_nNotifyJobData = nJobData;
  }
  if (m_pFileInfoCfg) {
    char szDigest[hqfile::kMaxDigestText + 1] = {};
    m_pFileInfoCfg->GetString(request->m_strKey.c_str(), "LocalMD5", szDigest, sizeof szDigest, -1, false);
    request->m_strLocalMD5 = szDigest;
    // Length and digest describe the copy on disk, not the file on the server. A missing entry
    // gives -1 and an empty digest, and LoadCachedCopy accepts neither.
    request->m_nFileLen = m_pFileInfoCfg->GetInt(request->m_strKey.c_str(), "FileLen", -1, false);
  }
  std::lock_guard lock(m_csRequests);
  // Job data is the key, so a second "DownFile" with the same value replaces the first request and
  // its progress.
  m_mapRequests[nJobData] = std::move(request);
  return 0;
}

// Returns 1 when there is no client or no "DownFile" registered under this job data. After that
// the result is 0, and later failures reach the caller as a notice.
int CHQFileSvc::Execute(INT64 nJobData, LPCSTR, int) {
  if (!m_pIMBClient) return 1;
  std::string name;
  {
    std::lock_guard lock(m_csRequests);
    auto it = m_mapRequests.find(nJobData);
    if (it == m_mapRequests.end()) return 1;
    name = it->second->m_strFileName;
  }
  RequestFileInfo(name, nJobData);
  return 0;
}

// The caller's job data goes to SendJob as the pending value and comes back as the nJobData of
// OnJobAns or OnJobErr, which find the request by it. "ReqNo" is what OnJobAns uses to tell an
// info answer from a chunk answer. Call this without holding m_csRequests, because the failure
// path completes the request and takes that lock.
void CHQFileSvc::Send(int nFunc, const platform::Bytes& body, INT64 nJobData) {
  ISession* pISession = m_pISession;
  qor::zediv::IJob* pIJob = pISession ? pISession->CreateJob("CTAJob_Redirect", 0, 5) : nullptr;
  if (!pIJob) {
    CompleteRequest(nJobData, kFailed, kNoJob);
    return;
  }
  pIJob->Set("ReqNo", nFunc);
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  pIJob->Set("Target", 0);
  SendJob(pIJob, nJobData);
  pIJob->Release();
}

void CHQFileSvc::RequestFileInfo(const std::string& name, INT64 nJobData) {
  Send(hqfile::kInfoFunc, hqfile::InfoRequest(name), nJobData);
}

void CHQFileSvc::RequestFileChunk(INT64 nJobData) {
  // The body is built under the lock and sent after it is released. It stays empty when the
  // request has ended in the meantime, and then nothing is sent.
  std::optional<platform::Bytes> body;
  {
    std::lock_guard lock(m_csRequests);
    auto it = m_mapRequests.find(nJobData);
    if (it != m_mapRequests.end()) {
      const HQFileRequest& r = *it->second;
      // The bytes received so far serve as the offset: after 300 bytes the next chunk is asked for
      // from 300.
      body = hqfile::ChunkRequest(r.m_nFlag, r.m_nReceived, r.m_strFileName);
    }
  }
  if (body) Send(hqfile::kChunkFunc, *body, nJobData);
}

void CHQFileSvc::OnJobAns(qor::zediv::IJob* pIJob, LPCSTR, LPCSTR, LPCVOID pBody, int nBodyLength, INT64 nJobData) {
  // A null body or a length of 0 or less becomes an empty span, which leaves the refusal to the
  // parsers.
  const std::span<const uint8_t> answer(static_cast<const uint8_t*>(pBody),
                                        pBody && nBodyLength > 0 ? static_cast<size_t>(nBodyLength) : 0);
  // A body of exactly one byte is taken as the server's "no such file", whichever of the two
  // requests it answers.
  if (answer.size() == 1) {
    CompleteRequest(nJobData, kFailed, kNoFile);
    return;
  }
  int nReqNo = 0;
  pIJob->Get("ReqNo", &nReqNo);
  if (nReqNo == hqfile::kInfoFunc) OnFileInfoAns(answer, nJobData);
  if (nReqNo == hqfile::kChunkFunc) OnFileChunkAns(answer, nJobData);
}

void CHQFileSvc::OnFileInfoAns(std::span<const uint8_t> answer, INT64 nJobData) {
  const std::optional<hqfile::FileInfo> info = hqfile::ParseInfoAnswer(answer);
  // A length of 0 counts as a missing file too, so an empty file is never downloaded.
  if (!info || info->length <= 0) {
    CompleteRequest(nJobData, kFailed, kNoFile);
    return;
  }
  bool bFound = false;
  bool bFromCache = false;
  {
    std::lock_guard lock(m_csRequests);
    auto it = m_mapRequests.find(nJobData);
    if (it != m_mapRequests.end()) {
      bFound = true;
      HQFileRequest& r = *it->second;
      // This must run before the fields below are overwritten: until then m_nFileLen is the length
      // from the index, which the cached copy is measured against.
      bFromCache = LoadCachedCopy(r, info->digest);
      if (!bFromCache) {
        r.m_strServerMD5 = info->digest;
        r.m_nFileLen = info->length;
        // Offset and data are reset together, since the next offset is taken from m_nReceived
        // while the bytes are appended to m_data.
        r.m_nReceived = 0;
        r.m_data.clear();
      }
    }
  }
  if (!bFound) {
    CompleteRequest(nJobData, kFailed, kBadState);
  } else if (bFromCache) {
    CompleteRequest(nJobData, 0, kFromCache);
  } else {
    RequestFileChunk(nJobData);
  }
}

// Fills request.m_data only when the index digest equals the server's and the file on disk has the
// indexed length and that same digest. On false the request is unchanged. An index without a
// length gives -1, which as size_t matches no real file size.
bool CHQFileSvc::LoadCachedCopy(HQFileRequest& request, const std::string& digest) {
  if (request.m_strLocalMD5.empty() || strcasecmp(request.m_strLocalMD5.c_str(), digest.c_str()) != 0) return false;
  std::vector<BYTE> cached;
  // The copy must still be what the index says: a damaged one is downloaded again.
  if (!LoadFileToBuffer(cached, CachePath(request.m_strFileName).c_str()) ||
      cached.size() != static_cast<size_t>(request.m_nFileLen) || !DigestMatches(cached, digest))
    return false;
  request.m_data = std::move(cached);
  return true;
}

void CHQFileSvc::OnFileChunkAns(std::span<const uint8_t> answer, INT64 nJobData) {
  // The outcome is decided under the lock and acted on after it, because each follow-up call locks
  // m_csRequests itself. Fail stays in place when no request is found.
  enum class Next { Fail, Corrupt, More, Done } next = Next::Fail;
  {
    std::lock_guard lock(m_csRequests);
    auto it = m_mapRequests.find(nJobData);
    if (it != m_mapRequests.end()) {
      HQFileRequest& r = *it->second;
      // The chunk may fill at most what is left: with 100 bytes announced and 60 received, 40 pass
      // and 41 are corrupt. This keeps m_nReceived from passing m_nFileLen, so the difference
      // cannot turn negative and become a huge size_t.
      const auto chunk = hqfile::ParseChunkAnswer(answer);
      // More bytes than the server announced is as corrupt as a chunk its answer cannot hold.
      if (!chunk || chunk->size() > static_cast<size_t>(r.m_nFileLen - r.m_nReceived)) {
        next = Next::Corrupt;
      } else {
        r.m_data.insert(r.m_data.end(), chunk->begin(), chunk->end());
        r.m_nReceived += static_cast<int>(chunk->size());
        // Only a full chunk asks for more. A file whose length is an exact multiple of kChunkSize
        // therefore needs one further request, and with nothing left only an empty chunk is
        // accepted there.
        next = chunk->size() == static_cast<size_t>(hqfile::kChunkSize) ? Next::More : Next::Done;
      }
    }
  }
  switch (next) {
  case Next::Fail: CompleteRequest(nJobData, kFailed, kBadDownState); break;
  case Next::Corrupt: CompleteRequest(nJobData, kFailed, kBadDownload); break;
  case Next::More: RequestFileChunk(nJobData); break;
  case Next::Done: FinishDownload(nJobData); break;
  }
}

void CHQFileSvc::FinishDownload(INT64 nJobData) {
  bool bVerified = false;
  {
    std::lock_guard lock(m_csRequests);
    auto it = m_mapRequests.find(nJobData);
    if (it == m_mapRequests.end()) return;
    const HQFileRequest& r = *it->second;
    // The length test catches a short chunk that ended the download early; the digest test catches
    // changed bytes of the right length.
    bVerified = r.m_nReceived == r.m_nFileLen && DigestMatches(r.m_data, r.m_strServerMD5);
    // The index is updated only once the copy is stored. If storing fails, the old entry stays,
    // and LoadCachedCopy checks it against the disk before using it.
    if (bVerified && StoreCopy(r) && m_pFileInfoCfg) {
      const LPCSTR lpszKey = r.m_strKey.c_str();
      m_pFileInfoCfg->SetString(lpszKey, "LocalMD5", r.m_strServerMD5.c_str(), -1, true);
      m_pFileInfoCfg->SetInt(lpszKey, "FileLen", r.m_nFileLen, -1, true);
      m_pFileInfoCfg->SetInt(lpszKey, "UpdateTime", static_cast<int>(m_clock()), -1, true);
    }
  }
  if (!bVerified)
    MLOG_WARN(kFailed, "HQFileSvc download %lld failed its length or digest check", static_cast<long long>(nJobData));
  CompleteRequest(nJobData, bVerified ? 0 : kFailed, bVerified ? "" : kBadDownload);
}

bool CHQFileSvc::StoreCopy(const HQFileRequest& request) {
  const std::filesystem::path path = CachePath(request.m_strFileName);
  std::error_code error;
  // A folder that already exists is no error here, so only a real failure skips the write.
  std::filesystem::create_directories(path.parent_path(), error);
  const std::span<const uint8_t> bytes(request.m_data.data(), request.m_data.size());
  if (!error && platform::FileIO::writeAtomically(path, bytes, error)) return true;
  // The client still gets the verified bytes; only the cache misses them.
  MLOG_WARN(kFailed, "HQFileSvc cannot store %s: %s", path.c_str(), error.message().c_str());
  return false;
}

// Ends a request with either a notice (nonzero code) or a local answer carrying m_data. Callers
// must have released m_csRequests.
void CHQFileSvc::CompleteRequest(INT64 nJobData, int nErrCode, LPCSTR lpszText) {
  std::unique_ptr<HQFileRequest> request;
  {
    std::lock_guard lock(m_csRequests);
    auto it = m_mapRequests.find(nJobData);
    if (it != m_mapRequests.end()) {
      // Taking the request out of the map gives this call sole ownership. A second completion with
      // the same job data finds nothing, logs it and returns, so the caller is not answered twice
      // from here.
      request = std::move(it->second);
      m_mapRequests.erase(it);
    }
  }
  if (!request) {
    MLOG_WARN(0, kNoMapping, static_cast<int>(nJobData));
    return;
  }
  if (nErrCode != 0) {
    Notify(nJobData, nErrCode, lpszText);
    return;
  }
  MLOG_INFO(0, "HQFileSvc %s: %s", request->m_strFileName.c_str(), lpszText ? lpszText : "");
  ISession* pIOwn = m_pISession;
  qor::zediv::IJob* pIJob = pIOwn ? pIOwn->CreateJob("CTAJob_InetTQL", nJobData, 5) : nullptr;
  MLOG_MUST(pIJob != nullptr, "pIJobSend != NULL");
  if (!pIJob) return;
  char szName[32] = {};
  // "Local:" takes 6 characters, which leaves room for a service name of 25 and the zero.
  clibSafeFormat(szName, sizeof szName, "Local:%s", m_szServiceName);
  pIJob->Set("Name", static_cast<LPCSTR>(szName));
  pIJob->Set("Body", static_cast<LPCVOID>(request->m_data.data()), static_cast<int>(request->m_data.size()));
  ISession* pIClientSession = m_pIMBClient ? m_pIMBClient->GetSession() : nullptr;
  if (pIClientSession) {
    // The job is created on the service's session but handed to the client's, as the event a
    // server answer would raise.
    qor::mobile::SESSIONEVENT event{qor::mobile::Event_JobAns, pIClientSession, pIJob};
    pIClientSession->RecvJob(&event, 0);
  }
  pIJob->Release();
}

void CHQFileSvc::Notify(INT64 nJobData, int nErrCode, LPCSTR lpszText) {
  CJsonVariant* pEmpty = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  {
    std::lock_guard lock(m_csNotify);
    // The job data is set and the notice issued under one lock, so another thread cannot put its
    // own value in between.
    m_nNotifyJobData = nJobData;
    AsyncNotify(pEmpty, nullptr, "0", nErrCode, lpszText, true);
  }
  CJsonVariant::Release(pEmpty);
}

bool CHQFileSvc::OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int nErrType, LPCSTR lpszErrInfo, INT64 nJobData) {
  {
    std::lock_guard lock(m_csRequests);
    // The request is dropped before the notice, so a late answer for this job data finds nothing
    // to continue. The notice does not go through CompleteRequest and is issued even if the
    // request was already gone.
    m_mapRequests.erase(nJobData);
  }
  Notify(nJobData, nErrType, lpszErrInfo);
  return true;
}

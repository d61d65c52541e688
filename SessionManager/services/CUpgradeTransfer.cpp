// The transfer half of the upgrade service: chunks over the session or HTTP ranges into the
// package file, resumption from the records of "datacache.json" and the digest check.
#include "services/CUpgradeService.h"

#include "appcore/CFileSecurityMag.h"
#include "appcore/CHttpDownFile.h"
#include "appcore/ILocalCfg.h"
#include "appcore/ISession.h"
#include "appcore/XLog.h"

#include "clib/ClibMD5.h"
#include "clib/ClibTextCodec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <strings.h>
#include <system_error>
#include <vector>

namespace {

constexpr LPCSTR kWriteFailed = "\xce\xc4\xbc\xfe\xd0\xb4\xc8\xeb\xca\xa7\xb0\xdc";  // 文件写入失败
constexpr LPCSTR kDownFailed = "\xce\xc4\xbc\xfe\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc";  // 文件下载失败
// 删除残缺文件(path=%s;name=%s)
constexpr LPCSTR kStaleDeleted = "\xc9\xbe\xb3\xfd\xb2\xd0\xc8\xb1\xce\xc4\xbc\xfe(path=%s;name=%s)";
// 删除校验失败文件(path=%s;name=%s)
constexpr LPCSTR kBadDeleted = "\xc9\xbe\xb3\xfd\xd0\xa3\xd1\xe9\xca\xa7\xb0\xdc\xce\xc4\xbc\xfe(path=%s;name=%s)";
// 文件(%s)下载失败,继续下载(%s)
constexpr LPCSTR kSkipped = "\xce\xc4\xbc\xfe(%s)\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc,\xbc\xcc\xd0\xf8\xcf\xc2\xd4\xd8(%s)";
// 文件已经存在,直接通知完成(szPath=%s,Size=%d)
constexpr LPCSTR kAlreadyThere = "\xce\xc4\xbc\xfe\xd2\xd1\xbe\xad\xb4\xe6\xd4\xda,"
                                 "\xd6\xb1\xbd\xd3\xcd\xa8\xd6\xaa\xcd\xea\xb3\xc9(szPath=%s,Size=%d)";
// A host part longer than this is cut off at this many characters in DownloadCurrent.
constexpr int kHostMax = 127;

// 16 bytes become 32 hex digits, so the buffer has room for one more character, the terminating
// zero.
std::string Md5UpperHex(const std::array<std::uint8_t, 16>& md5) {
  char szHex[33] = {};
  clibBinToHex(md5.data(), 16, szHex, sizeof szHex);
  return szHex;
}

// Keeps the trailing slash: "/a/b.zip" gives "/a/", and a path without a slash gives an empty
// string. Used for log texts.
std::string TmpFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Asks for the piece that starts at m_nAlreadyDownLen. The answer reaches OnDownData, which calls
// this again until the package is complete, so that count must be up to date before each call.
void CUpgradeService::DownloadCurrent() {
  if (m_nCurIndex >= m_arPkg.size()) return;
  const UpgradeItem& item = m_arPkg[m_nCurIndex];
  if (item.URLType == 2) {
    std::string url = item.PKGFileName;
    if (url.rfind("http://", 0) == 0) url.erase(0, 7);
    const std::size_t slash = url.find('/');
    // Without a slash the search yields npos, the largest size, so the minimum is the limit and
    // the whole rest counts as host. "host/p/a.zip" splits into "host" and "/p/a.zip"; the path
    // keeps its leading slash.
    const std::string host = url.substr(0, std::min<std::size_t>(slash, kHostMax));
    const std::string path = slash == std::string::npos ? std::string() : url.substr(slash);
    if (!m_pHttpDown) m_pHttpDown = std::make_unique<CHttpDownFile>(this, m_pIAppCore ? m_pIAppCore->GetQSID() : 0);
    m_httpCalls.push_back(HttpCall{false, host, path, static_cast<UINT>(m_nAlreadyDownLen)});
    return;
  }
  upgradechunk::ChunkRequest request;
  request.module = m_szModule;
  request.path = m_szPath;
  request.nOffset = m_nAlreadyDownLen;
  request.wWanted = kChunkSize;
  request.hash = m_Hash;
  const auto body = upgradechunk::BuildRequest(request);
  qor::mobile::ISession* pISession = GetSession();
  qor::zediv::IJob* pIJob = pISession ? pISession->CreateJob("CTAJob_RAW", 0, 5) : nullptr;
  if (!pIJob) {
    MLOG_ERR(0, "%s", "\xbb\xd8\xbb\xb0\xd2\xec\xb3\xa3");  // 回话异常
    // This destroys the item referred to above as well as the caller's reference to it, so neither
    // may be used after DownloadCurrent returns. OnDownData leaves at once for that reason.
    m_arPkg.clear();
    return;
  }
  pIJob->Set("CmdNo", upgradechunk::kCmdNo);
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  SendJob(pIJob, 0);
  pIJob->Release();
}

// Turns an HTTP answer into the same Chunk a session answer yields, so both ways of transfer share
// OnDownData. Other status codes, and data that does not fit a chunk, count as a failed download.
void CUpgradeService::RangeNotify(int, LPCSTR lpszPath, int nCode, LPCSTR lpszEtag, UINT nTotalSize, const BYTE* pData,
                                  int nDataLength) {
  RunLock lock(*this);
  const bool bAnswer = nCode == 200 || nCode == 206;
  // Chunk::wLength has 16 bits; an answer above 65535 bytes would be truncated by the cast below,
  // so it goes to the failure branch instead.
  if (bAnswer && nDataLength >= 0 && nDataLength <= std::numeric_limits<std::uint16_t>::max()) {
    if (m_nCurIndex < m_arPkg.size()) {
      UpgradeItem& item = m_arPkg[m_nCurIndex];
      // The ETag takes the place of an MD5 as the package's identity. It is cut before it is
      // stored or compared, so that the record and later answers are held to the same width.
      if (!m_bNoUserETag) item.PKGMD5 = std::string(lpszEtag ? lpszEtag : "").substr(0, UpgradeItem::kMD5Width);
      item.PKGSize = static_cast<std::int32_t>(nTotalSize);
    }
    upgradechunk::Chunk chunk;
    chunk.hash.dwSize = nTotalSize;
    chunk.wLength = static_cast<std::uint16_t>(nDataLength);
    chunk.pData = pData;
    OnDownData(chunk);
    return;
  }
  const std::string message(reinterpret_cast<const char*>(pData), pData && nDataLength > 0 ? nDataLength : 0);
  MLOG_WARN(0, "FileName=%s;Code=%d;ETag=%s,Msg=%s", lpszPath ? lpszPath : "", nCode, lpszEtag ? lpszEtag : "",
            message.c_str());
  // RangeNotify下载过程出错,清理当前下载环境
  MLOG_WARN(
      0, "%s",
      "RangeNotify\xcf\xc2\xd4\xd8\xb9\xfd\xb3\xcc\xb3\xf6\xb4\xed,\xc7\xe5\xc0\xed\xb5\xb1\xc7\xb0\xcf\xc2\xd4\xd8"
      "\xbb\xb7\xbe\xb3");
  // With the downloader stopped, the run must not move on: OnDownFail would advance the index and
  // start the next package.
  if (m_pHttpDown && m_pHttpDown->IsStopped()) {
    MLOG_WARN(0, "%s", "\xbf\xcd\xbb\xa7\xb6\xcb\xcd\xcb\xb3\xf6");  // 客户端退出
    return;
  }
  OnDownFail();
}

// The mode decides what happens to existing bytes: "rb+" needs the file and keeps its content,
// "wb+" creates it or empties it. nResumeOffset must therefore be settled by CheckResume before
// the first write.
bool CUpgradeService::OpenPackageFile(const UpgradeItem& item) {
  const std::string path = TmpFile(GetPkgFileName(m_szPath));
  if (item.nResumeOffset != 0) {
    m_fpDown = std::fopen(path.c_str(), "rb+");
    MLOG_INFO(0, "\xbf\xaa\xca\xbc\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe(szPath=%s)", m_szPath.c_str());  // 开始打开文件
    if (m_fpDown && std::fseek(m_fpDown, item.nResumeOffset, SEEK_SET) != 0) {
      std::fclose(m_fpDown);
      m_fpDown = nullptr;
    }
    // A resumed file that is gone cannot be started afresh here: its first bytes would be missing.
    return m_fpDown != nullptr;
  }
  m_fpDown = std::fopen(path.c_str(), "wb+");
  MLOG_INFO(0, "\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe(szPath=%s)", m_szPath.c_str());  // 打开文件
  return m_fpDown != nullptr;
}

// Ends the whole run, unlike OnDownFail, which goes on with the next package. The file is closed
// before it is deleted, and the item is read before the reset. Callers return straight afterwards.
void CUpgradeService::StopAfterFailure(LPCSTR lpszInfo) {
  if (m_fpDown) std::fclose(m_fpDown);
  m_fpDown = nullptr;
  SendError(-1, lpszInfo);
  MLOG_ERR(0, "%s(szPath=%s)", lpszInfo, m_szPath.c_str());
  // OnDownData can get here before it has tested the index itself.
  if (m_nCurIndex < m_arPkg.size()) {
    const UpgradeItem& item = m_arPkg[m_nCurIndex];
    DeletePackageFile(item.PKGFileName);
    if (m_pCacheCfg) {
      const std::string record = RecordPath(item.PKGName);
      // The record must not go on describing a file that was just deleted, or a later run would
      // try to resume it.
      m_pCacheCfg->SetInt(record.c_str(), "AlreadyDownLen", 0, -1, true);
      m_pCacheCfg->SetString(record.c_str(), "Hash", "", -1, true);
    }
  }
  // Reset, so that the next Execute starts a run instead of answering 1 for good.
  ResetDownload();
  CancelHttp();
}

// Takes one chunk through the whole cycle: count it, decide on resumption if it is the package's
// first, write it, save the record, report progress, then request the next piece or finish the
// package.
void CUpgradeService::OnDownData(const upgradechunk::Chunk& chunk) {
  m_Hash = chunk.hash;
  const std::int32_t nPrevious = m_nAlreadyDownLen;
  // Added in 64 bits so that the sum cannot overflow before it is checked. With 61440 bytes of
  // 100000 present, a chunk of 38560 completes the package and one of 38561 stops the run.
  const std::int64_t nReceived = static_cast<std::int64_t>(m_nAlreadyDownLen) + chunk.wLength;
  if (nReceived > m_Hash.dwSize || m_Hash.dwSize > static_cast<std::uint32_t>(INT_MAX)) {
    // More bytes than the package has: whatever this is, it is not the package.
    StopAfterFailure(kDownFailed);
    return;
  }
  m_nAlreadyDownLen = static_cast<std::int32_t>(nReceived);
  if (m_nCurIndex >= m_arPkg.size()) return;
  UpgradeItem& item = m_arPkg[m_nCurIndex];
  const std::string record = RecordPath(item.PKGName);
  // Resumption is decided on the first answer because only that brings the hash or ETag and the
  // size to compare with the record. If CheckResume agrees, this chunk's bytes are dropped: with
  // 122880 of 200000 bytes recorded, the next request starts at 122880.
  if (nPrevious == 0 && ((m_nCurUpdateType == 1 && !m_bGetFrame) || item.URLType == 2)) {
    MLOG_WARN(
        0, "%s",
        "\xbd\xf8\xc8\xeb\xbf\xf2\xbc\xdc\xb6\xcf\xcf\xdf\xd0\xf8\xb4\xab\xc2\xdf\xbc\xad");  // 进入框架断线续传逻辑
    // For HTTP, RangeNotify has already filled in the identity and size.
    if (item.URLType != 2) {
      item.PKGMD5 = Md5UpperHex(chunk.hash.md5);
      item.hash = chunk.hash;
      item.PKGSize = static_cast<std::int32_t>(chunk.hash.dwSize);
    }
    char szStored[64] = {};
    // Read before CheckResume, which may clear the stored value and compares against this copy.
    if (m_pCacheCfg) m_pCacheCfg->GetString(record.c_str(), "Hash", szStored, sizeof szStored, -1, false);
    szStored[sizeof szStored - 1] = '\0';
    if (CheckResume(item, szStored)) {
      m_nAlreadyDownLen = m_pCacheCfg ? m_pCacheCfg->GetInt(record.c_str(), "AlreadyDownLen", -1, false) : 0;
      if (static_cast<std::int64_t>(m_nAlreadyDownLen) == m_Hash.dwSize) {
        if (m_fpDown) std::fclose(m_fpDown);
        m_fpDown = nullptr;
        MLOG_INFO(0, kAlreadyThere, m_szPath.c_str(), m_nAlreadyDownLen);
        SendProgress(m_Hash.dwSize, m_nAlreadyDownLen);
        OnFileDone();
      } else {
        DownloadCurrent();
      }
      return;
    }
  }
  if (chunk.wLength != 0) {
    // Opened only when there are bytes to write, after the resume decision has fixed the offset.
    if (!m_fpDown && !OpenPackageFile(item)) {
      StopAfterFailure(kWriteFailed);
      return;
    }
    if (std::fwrite(chunk.pData, 1, chunk.wLength, m_fpDown) != chunk.wLength || std::fflush(m_fpDown) != 0) {
      StopAfterFailure(kWriteFailed);
      return;
    }
    // Saved only after the write and flush succeeded, so an interruption leaves the record behind
    // the file rather than ahead of it. Resuming then overwrites the surplus bytes.
    if (m_pCacheCfg) {
      m_pCacheCfg->SetInt(record.c_str(), "AlreadyDownLen", m_nAlreadyDownLen, -1, true);
      m_pCacheCfg->SetInt(record.c_str(), "FileLen", static_cast<int>(m_Hash.dwSize), -1, true);
      m_pCacheCfg->SetString(record.c_str(), "Hash", item.PKGMD5.c_str(), -1, true);
    }
  }
  MLOG_INFO(0, "m_nAlreadyDownLen=%d,m_Hash.m_dwSize=%d,MD5=%s", m_nAlreadyDownLen, static_cast<int>(m_Hash.dwSize),
            item.PKGMD5.c_str());
  const bool bComplete = static_cast<std::int64_t>(m_nAlreadyDownLen) == m_Hash.dwSize;
  if (bComplete) {
    if (m_fpDown) std::fclose(m_fpDown);
    m_fpDown = nullptr;
    // The file is closed by now, so the digest covers all its bytes. A mismatch ends the run
    // before the final progress notice goes out.
    if (m_nCurUpdateType != 0 && m_bExpand && !CheckHash(item, item.PKGMD5)) {
      // 文件(%s)下载后MD5检查失败
      MLOG_WARN(0, "\xce\xc4\xbc\xfe(%s)\xcf\xc2\xd4\xd8\xba\xf3MD5\xbc\xec\xb2\xe9\xca\xa7\xb0\xdc",
                item.PKGFileName.c_str());
      StopAfterFailure(kDownFailed);
      return;
    }
  }
  SendProgress(m_Hash.dwSize, m_nAlreadyDownLen);
  if (!bComplete) {
    DownloadCurrent();
    return;
  }
  OnFileDone();
}

// Decides whether the recorded part of a package can be continued. On false the offset is 0 and
// OnDownData writes the current chunk as the file's beginning.
bool CUpgradeService::CheckResume(UpgradeItem& item, const std::string& storedHash) {
  const std::string record = RecordPath(item.PKGName);
  const std::string name = GetPkgFileName(item.PKGFileName);
  const std::string path = TmpFile(name);
  const int nAlready = m_pCacheCfg ? m_pCacheCfg->GetInt(record.c_str(), "AlreadyDownLen", -1, false) : 0;
  const int nFileLen = m_pCacheCfg ? m_pCacheCfg->GetInt(record.c_str(), "FileLen", -1, false) : 0;
  auto deny = [&](const std::string& shown) {
    MLOG_WARN(0, kStaleDeleted, shown.c_str(), item.PKGFileName.c_str());
    DeletePackageFile(item.PKGFileName);
    item.nResumeOffset = 0;
    return false;
  };
  // Equal counts claim a finished file, so its size on disk must agree: a record of 5000 of 5000
  // with a file of 4096 bytes is refused. A missing file sets the error code and is refused too.
  if ((m_nCurUpdateType == 1 || item.PKGType == 0) && nAlready == nFileLen) {
    std::error_code error;
    const auto nSize = std::filesystem::file_size(path, error);
    if (error || nSize != static_cast<std::uintmax_t>(nAlready)) return deny(path);
  }
  // Offset 0 must not pass as a resumption: OnDownData would drop the first chunk, ask from 0
  // again and return here. The second read of "Hash" below picks up this change.
  if (nAlready == 0 && m_pCacheCfg) m_pCacheCfg->SetString(record.c_str(), "Hash", "", -1, true);
  // A different hash or ETag means the server's package has changed, and old and new bytes must
  // not be mixed.
  if (storedHash != item.PKGMD5) return deny(TmpFolderOf(path));
  item.nResumeOffset = nAlready;
  item.hash.dwSize = static_cast<std::uint32_t>(item.PKGSize);
  char szHash[64] = {};
  if (m_pCacheCfg) m_pCacheCfg->GetString(record.c_str(), "Hash", szHash, sizeof szHash, -1, false);
  szHash[sizeof szHash - 1] = '\0';
  // Unlike deny, this leaves the file alone; opening it at offset 0 empties it anyway.
  auto zero = [&] {
    item.PKGSize = 0;
    item.nResumeOffset = 0;
    item.hash = upgradechunk::PackageHash();
    return false;
  };
  if (szHash[0] == '\0') return zero();
  // An ETag need not consist of hex digits, so only a session package's hash is turned back into
  // bytes.
  if (item.URLType != 2) {
    item.hash.md5.fill(0);
    clibHexToBinN(szHash, 32, item.hash.md5.data(), 16);
  }
  std::error_code error;
  if (item.hash.dwSize == 0 || std::filesystem::exists(path, error)) return true;
  return zero();
}

bool CUpgradeService::CheckHash(const UpgradeItem& item, const std::string& serverMD5) {
  // For HTTP packages PKGMD5 may hold an ETag, which cannot be compared with a digest of the
  // content.
  if (item.URLType == 2) return true;
  const std::string path = TmpFile(GetPkgFileName(item.PKGFileName));
  std::vector<BYTE> content;
  LoadFileToBuffer(content, path.c_str());
  char szCount[33] = {};
  clibMD5ToHex(content.data(), static_cast<int>(content.size()), szCount);
  MLOG_INFO(0, "CheckHash(ServerMD5=%s;CountMD5=%s,FileLen=%d)", serverMD5.c_str(), szCount,
            static_cast<int>(content.size()));
  // Ignores case, since the two hex texts may differ in it.
  if (strcasecmp(serverMD5.c_str(), szCount) == 0) return true;
  MLOG_WARN(0, kBadDeleted, TmpFolderOf(path).c_str(), item.PKGFileName.c_str());
  DeletePackageFile(item.PKGFileName);
  return false;
}

// Gives up the current package and starts the next; returns false when none is left. The partial
// file and its record stay, so a later run can resume them.
bool CUpgradeService::OnDownFail() {
  if (m_fpDown) std::fclose(m_fpDown);
  m_fpDown = nullptr;
  m_Hash = upgradechunk::PackageHash();
  ++m_nCurIndex;
  if (m_nCurIndex >= m_arPkg.size()) {
    if (m_nCurUpdateType == 2) {
      SendDone(0, false);
      ResetDownload();
      CancelHttp();
    } else {
      ResetDownload();
    }
    return false;
  }
  // The index has already moved on while m_szPath still names the failed package, so the log shows
  // both. StartPackage has to come after it.
  MLOG_WARN(0, kSkipped, m_szPath.c_str(), m_arPkg[m_nCurIndex].PKGFileName.c_str());
  StartPackage(m_nCurIndex, true);
  return true;
}

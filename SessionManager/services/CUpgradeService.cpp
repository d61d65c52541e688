/*
 * Downloads, checks and installs upgrade packages, one run at a time. Execute starts a run for a
 * single named file, for "upgrade.json", or for the list a server query returns; OnFileDone is
 * then called after each finished package and decides what comes next. Its choice hangs on
 * m_nCurUpdateType: 1 is one package on its own, 2 is a walk through m_arPkg, and 0 means a query
 * answer has just filled the list. What was fetched is recorded per package under "Upgrade" in
 * "datacache.json", and later queries and resume checks read it there. State is guarded by
 * m_csUpgrade, and calls to the downloader are queued and made only after that lock is released.
 */
#include "services/CUpgradeService.h"

#include "services/PackageSignature.h"

#include "appcore/CFileSecurityMag.h"
#include "appcore/CHttpDownFile.h"
#include "appcore/IAppInfo.h"
#include "appcore/ILocalCfg.h"
#include "appcore/IMBClient.h"
#include "appcore/ISession.h"
#include "appcore/ISessionManager.h"
#include "appcore/JobClassNames.h"
#include "appcore/JsonMembers.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"

#include "clib/ClibMD5.h"
#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "docs/CJsonVariant.h"
#include "docs/CUnzipFile.h"
#include "ix/CIXCommon.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;

namespace {

namespace fs = std::filesystem;

constexpr LPCSTR kQueryFunc = "VersionAdm2:QueryUpgradeInfo";
constexpr int kUpgradeCodePage = 936;
constexpr std::size_t kModuleInfoMax = 8191;
constexpr std::size_t kCfgValueMax = 511;
constexpr DWORD kQueryRoom = 32768;
// 131072 bytes of configuration text plus one for the terminator.
constexpr int kZedivCfgRoom = 131073;
constexpr WORD kPublicKeyRoom = 8192;
constexpr LPCSTR kCopied =
    "\xb8\xb4\xd6\xc6\xce\xc4\xbc\xfe\xb3\xc9\xb9\xa6(zip=%s;file=%s)";  // 复制文件成功(zip=%s;file=%s)
constexpr LPCSTR kUnzipped =
    "\xbd\xe2\xd1\xb9\xce\xc4\xbc\xfe\xb3\xc9\xb9\xa6(zip=%s;file=%s)";  // 解压文件成功(zip=%s;file=%s)
constexpr LPCSTR kUnzipFailed =
    "\xbd\xe2\xd1\xb9\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc(zip=%s;file=%s)";  // 解压文件失败(zip=%s;file=%s)
constexpr LPCSTR kRecorded = "\xb8\xfc\xd0\xc2"
                             "CurMD5(Name=%s;MD5=%s)";  // 更新CurMD5(Name=%s;MD5=%s)
constexpr LPCSTR kWrongBranch = "\xb4\xed\xce\xf3\xb7\xd6\xd6\xa7!";  // 错误分支!
constexpr LPCSTR kModulesStart = "\xc4\xa3\xbf\xe9\xc9\xfd\xbc\xb6\xbf\xaa\xca\xbc(%d)";  // 模块升级开始(%d)
// 升级包签名校验失败
constexpr LPCSTR kNotVerified = "\xc9\xfd\xbc\xb6\xb0\xfc\xc7\xa9\xc3\xfb\xd0\xa3\xd1\xe9\xca\xa7\xb0\xdc";
// 升级目标越出主目录
constexpr LPCSTR kOutsideHome = "\xc9\xfd\xbc\xb6\xc4\xbf\xb1\xea\xd4\xbd\xb3\xf6\xd6\xf7\xc4\xbf\xc2\xbc";

std::string Cut(const std::string& text, std::size_t nMax) { return text.substr(0, std::min(text.size(), nMax)); }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Gives at most nRoom - 1 bytes, as the last byte is forced to zero whatever the configuration
// wrote. nRoom must be at least 1, since back() needs an element. Without a configuration the
// result is empty.
std::string CfgText(qor::mobile::ILocalCfg* pICfg, LPCSTR lpszSection, LPCSTR lpszKey, WORD nRoom) {
  std::vector<char> text(nRoom, '\0');
  if (pICfg) pICfg->GetString(lpszSection, lpszKey, text.data(), nRoom, -1, false);
  text.back() = '\0';
  return text.data();
}

std::string MemberText(CJsonVariant* pObject, LPCSTR lpszKey) {
  const CJsonRef item = jsonmember::Member(pObject, lpszKey);
  return item ? std::string(CJsonVariant::AsStr(item.get(), TRUE).GetString()) : std::string();
}

// A missing or non-numeric member reads as 0, so a record without "DownCPLTime" counts as very
// old.
std::int64_t MemberNumber(CJsonVariant* pObject, LPCSTR lpszKey) {
  return std::strtoll(MemberText(pObject, lpszKey).c_str(), nullptr, 10);
}

// A relative folder whose components never climb out of the folder it is put below.
bool IsInsideFolder(const std::string& relative) {
  // Where the backslash is not a separator, "..\x" would be a single component and slip past the
  // test for ".." below, so a backslash is refused outright.
  if (relative.find('\\') != std::string::npos) return false;
  const fs::path path(relative);
  if (path.is_absolute() || path.has_root_name()) return false;
  // Any ".." is refused, even in "a/../b", which would end up inside again. An empty path has no
  // components and passes; it stands for the folder itself.
  for (const fs::path& part : path)
    if (part == "..") return false;
  return true;
}

}  // namespace

const qor::mobile::DataServiceClassInfo CUpgradeService::kInfo = {
    "CUpgradeService", "UpgradeService", sizeof(CUpgradeService), 1, &CUpgradeService::CreateInstance};

CUpgradeService::CUpgradeService(IMBClient* pIOwner, IAppCore* pICore)
    : CDataServiceBase(pIOwner, pICore, "UpgradeService", 0) {
  // Gives seconds since the Unix epoch, the unit in which "DownCPLTime" is stored and compared
  // with kVanishedWindow.
  m_now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  m_pCacheCfg = pICore
      ? pICore->CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, pICore->GetTmpPath(), false)
      : nullptr;
  MLOG_MUST(m_pCacheCfg != nullptr, "thepDataCacheCfg != NULL");
  qor::mobile::ILocalCfg* pISystem = pICore ? pICore->GetSystemCfg() : nullptr;
  if (pISystem) {
    m_bNoUserETag = pISystem->GetInt("Public", "HttpDownNoUserETag", -1, false) == 1;
    // With no key configured the string stays empty, and VerifyPackage then refuses each package
    // it is asked about.
    m_strPublicKey = CfgText(pISystem, "Public", "UpgradePubKey", kPublicKeyRoom);
  }
  if (pIOwner) JoinOwnerSession();
}

CUpgradeService::~CUpgradeService() {
  // Stopped first, so no range answer reaches a service that is going.
  if (m_pHttpDown) m_pHttpDown->CancelAll();
  m_pHttpDown.reset();
  if (m_fpDown) std::fclose(m_fpDown);
}

qor::mobile::IDataService* CUpgradeService::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CUpgradeService(pIOwner, pICore);
}

int CUpgradeService::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "Param") {
    // The arguments are read in the order the caller must pass them: single-file flag, file name,
    // framework version. A null text counts as empty; the name is cut to 31 bytes and the version
    // to 15. Execute reads these values, so they belong before it.
    const int nSingle = va_arg(args, int);
    const LPCSTR lpszFile = va_arg(args, LPCSTR);
    const LPCSTR lpszVersion = va_arg(args, LPCSTR);
    std::lock_guard<std::recursive_mutex> lock(m_csUpgrade);
    m_bSingleFile = nSingle != 0;
    m_szParamFile = Cut(lpszFile ? lpszFile : "", 31);
    m_szCurFrameworkVer = Cut(lpszVersion ? lpszVersion : "", 15);
    return 0;
  }
  if (key == "ExpandParam") {
    const int nExpand = va_arg(args, int);
    const int nGetFrame = va_arg(args, int);
    std::lock_guard<std::recursive_mutex> lock(m_csUpgrade);
    m_bExpand = nExpand != 0;
    m_bGetFrame = nGetFrame != 0;
    return 0;
  }
  return CDataServiceBase::SetOptV(lpszKey, args);
}

int CUpgradeService::GetOptV(LPCSTR lpszKey, va_list) {
  // "Target" is accepted without touching its argument; other keys are logged and give 1.
  if (lpszKey && std::string(lpszKey) == "Target") return 0;
  MLOG_WARN(0, "\xb2\xbb\xd6\xa7\xb3\xd6Key-->%s", lpszKey ? lpszKey : "");  // 不支持Key-->%s
  return 1;
}

// The depth is raised only once the lock is held, so the counter needs no protection of its own.
// The mutex is recursive, and a nested RunLock on the same thread simply counts one deeper.
CUpgradeService::RunLock::RunLock(CUpgradeService& service) : m_service(service), m_lock(service.m_csUpgrade) {
  ++m_service.m_nLockDepth;
}

CUpgradeService::RunLock::~RunLock() {
  std::vector<HttpCall> calls;
  CHttpDownFile* pDown = nullptr;
  // Only the outermost guard takes the queue. With a guard inside another, the inner one goes from
  // 2 to 1, leaves the calls queued and passes a null downloader, so RunHttpCalls returns at once;
  // the outer one reaches 0 and hands them all over in order.
  if (--m_service.m_nLockDepth == 0) {
    calls.swap(m_service.m_httpCalls);
    pDown = m_service.m_pHttpDown.get();
  }
  // The downloader's thread may be waiting for the lock with an answer while it holds the
  // downloader's own.
  m_lock.unlock();
  m_service.RunHttpCalls(pDown, calls);
}

void CUpgradeService::RunHttpCalls(CHttpDownFile* pDown, const std::vector<HttpCall>& calls) {
  if (!pDown) return;
  // This runs from a destructor, where an escaping exception would end the process. The first one
  // caught also drops the calls still left in the list.
  try {
    for (const HttpCall& call : calls) {
      if (call.bCancel) {
        pDown->CancelAll();
      } else {
        pDown->AddRangeTask(call.host.c_str(), call.path.c_str(), call.nFirst, kChunkSize);
      }
    }
  } catch (const std::exception& e) {
    MLOG_ERR(-1, "upgrade download not handed over: %s", e.what());
  }
}

bool CUpgradeService::IsRunning() {
  std::lock_guard<std::recursive_mutex> lock(m_csUpgrade);
  // The list is the mark of a run with packages; ResetDownload ends such a run by emptying it.
  return !m_arPkg.empty();
}

// Returns 1 when packages of a run are still listed, otherwise 0 once the run is set up. Success
// or failure of the run itself is reported through notifications.
int CUpgradeService::Execute(INT64 nJobData, LPCSTR, int) {
  if (IsRunning()) return 1;
  {
    // Handed over before the run starts: stopping the downloader waits for its thread,
    // which may be waiting for the lock with an answer of the previous run.
    RunLock cancel(*this);
    CancelHttp();
  }
  RunLock lock(*this);
  // Checked again, because the lock was free between the first test and here and another thread
  // may have started a run meanwhile.
  if (!m_arPkg.empty()) return 1;
  m_nNotifyJobData = nJobData;
  ResetDownload();
  if (m_bSingleFile) {
    m_szPath = m_szParamFile;
    m_nCurUpdateType = 1;
    UpgradeItem item;
    // A zip is recorded under its own file name, so "news.zip" gets the record "Upgrade/news.zip".
    // Another file is taken as belonging to the device and is recorded under the device name. Only
    // the spellings ".zip" and ".ZIP" count.
    const bool bZip =
        m_szParamFile.find(".zip") != std::string::npos || m_szParamFile.find(".ZIP") != std::string::npos;
    item.PKGName = bZip ? m_szParamFile : Cut(m_pIAppCore ? m_pIAppCore->GetDeviceName() : "", 31);
    item.PKGFileName = m_szParamFile;
    item.UpType = 1;
    m_arPkg.push_back(item);
  } else {
    m_nCurUpdateType = 2;
    // Without the expanded mode the run begins with one known file, the description
    // "upgrade.json". In expanded mode the list stays empty here and is filled by the answer to
    // the query.
    if (!m_bExpand) {
      UpgradeItem item;
      item.PKGName = "upgrade";
      item.PKGFileName = "upgrade.json";
      item.UpType = 1;
      m_arPkg.push_back(item);
      m_szPath = "upgrade.json";
    }
  }
  if (m_bExpand && !m_bSingleFile) {
    QueryUpgradeInfo();
  } else {
    DownloadCurrent();
  }
  return 0;
}

// Clears the state of a run: list, position, hash and open file. Anything that needs m_arPkg, such
// as the package list in SendDone, has to come first. Queued downloader calls are left alone;
// CancelHttp deals with those.
void CUpgradeService::ResetDownload() {
  m_Hash = upgradechunk::PackageHash();
  m_arPkg.clear();
  m_nAlreadyDownLen = 0;
  m_nCurIndex = 0;
  m_szPath.clear();
  if (m_fpDown) std::fclose(m_fpDown);
  m_fpDown = nullptr;
}

// Only queues the cancel. It takes effect when the outermost RunLock ends, so callers have to hold
// one.
void CUpgradeService::CancelHttp() {
  if (m_pHttpDown) m_httpCalls.push_back(HttpCall{true, {}, {}, 0});
}

std::string CUpgradeService::RecordPath(const std::string& pkgName) const { return "Upgrade/" + pkgName; }

std::string CUpgradeService::NowText() const { return std::to_string(m_now()); }

// The folder and name are joined as they stand, so the core's temporary path has to bring its own
// trailing separator. The result is cut to 259 bytes.
std::string CUpgradeService::TmpFile(const std::string& fileName) const {
  const std::string tmp = m_pIAppCore && m_pIAppCore->GetTmpPath() ? m_pIAppCore->GetTmpPath() : "";
  return Cut(tmp + fileName, 259);
}

// Builds the same path InstallListPackage uses as its source. The error_code form does not throw,
// and a file that is already gone is no error.
void CUpgradeService::DeletePackageFile(const std::string& fileName) {
  std::error_code error;
  fs::remove(TmpFile(GetPkgFileName(fileName)), error);
}

// Reduces a path or URL path to its last component: "pkg/news.zip" gives "news.zip". Splitting at
// the last dot and joining again changes nothing for such a name, but one without a dot gains one,
// so "pkg/news" gives "news.". Reading, installing and deleting have to go through this method to
// agree on the file.
std::string CUpgradeService::GetPkgFileName(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + ".";
  return name.substr(0, dot) + "." + name.substr(dot + 1);
}

// Each name is followed by a comma, the last one too: "a.zip,b.zip,".
std::string CUpgradeService::PkgList() const {
  std::string list;
  for (const UpgradeItem& item : m_arPkg) list += item.PKGFileName + ",";
  return list;
}

// UpdateState 0 tells the owner that the packages of UpType 1 are finished, or that there were
// none; 1 reports the end of a list whose last package is of another type. "AllDone" is added only
// when the list has been walked to its end. The package list is built from m_arPkg, so this must
// run before ResetDownload.
void CUpgradeService::SendDone(int nUpdateState, bool bAllDone) {
  CJsonVariant* pContent = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  jsonmember::Set(pContent, "UpdateState", CJsonVariant::NewInteger(nUpdateState));
  jsonmember::Set(pContent, "PkgList", CJsonVariant::NewString(PkgList().c_str()));
  if (bAllDone) jsonmember::Set(pContent, "AllDone", CJsonVariant::NewInteger(1));
  MLOG_INFO(0, "UPDS_Done UpdateState=%d", nUpdateState);
  AsyncNotify(pContent, "UPDS_Done", "0", 0, "", false);
  CJsonVariant::Release(pContent);
}

void CUpgradeService::SendProgress(std::uint32_t dwSize, std::int32_t nAlready) {
  CJsonVariant* pContent = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  jsonmember::Set(pContent, "FName", CJsonVariant::NewString(m_szPath.c_str()));
  jsonmember::Set(pContent, "FSize", CJsonVariant::NewInteger(static_cast<int>(dwSize)));
  jsonmember::Set(pContent, "AlreadDownLen", CJsonVariant::NewInteger(nAlready));
  AsyncNotify(pContent, "UPDS_progress", "0", 0, "", false);
  CJsonVariant::Release(pContent);
}

// The code is -1 for failures found on this side and the server's own return number for a refused
// query.
void CUpgradeService::SendError(int nCode, LPCSTR lpszInfo) {
  AsyncNotify(nullptr, "UpgradeService", "0", nCode, lpszInfo, true);
}

// Makes the package at nIndex the current one and starts its download; an index past the end is
// ignored. With bUseStoredHash the running hash is taken over from the item, otherwise it starts
// empty.
void CUpgradeService::StartPackage(std::size_t nIndex, bool bUseStoredHash) {
  if (nIndex >= m_arPkg.size()) return;
  m_nCurIndex = nIndex;
  const UpgradeItem& item = m_arPkg[nIndex];
  m_szPath = item.PKGFileName;
  m_Hash = bUseStoredHash ? item.hash : upgradechunk::PackageHash();
  m_nAlreadyDownLen = item.nResumeOffset;
  DownloadCurrent();
}

// Shrinks the package records once there are more than kMaxRecords, keeping the most recently
// completed. pRoot is changed in place, so the caller goes on with the trimmed records, and the
// whole document is then written back with its other sections unchanged.
void CUpgradeService::TrimUpgradeCache(CJsonVariant* pRoot) {
  const CJsonRef upgrade = jsonmember::Member(pRoot, "Upgrade");
  if (CJsonVariant::GetType(upgrade.get()) != JT_OBJECT || CJsonVariant::GetCount(upgrade.get()) <= kMaxRecords) return;
  struct Record {
    std::string name;
    std::int64_t nTime;
    CJsonRef node;
  };
  std::vector<Record> order;
  int nPosition = CJsonVariant::GetStartPosition(upgrade.get());
  while (nPosition != 0) {
    CJsonRef member(CJsonVariant::GetNext(upgrade.get(), nPosition));
    const std::string name = CJsonVariant::GetName(member.get()).GetString();
    // A finished package file kept only for its name costs nothing to fetch again.
    const bool bZip = name.find(".zip") != std::string::npos || name.find(".ZIP") != std::string::npos;
    // Skipping with continue is fine, as GetNext has already moved the position on. Two missing
    // lengths both read as 0 and are equal, so a zip record without lengths is dropped as well.
    if (bZip && MemberNumber(member.get(), "FileLen") == MemberNumber(member.get(), "AlreadyDownLen")) continue;
    const std::int64_t nTime = MemberNumber(member.get(), "DownCPLTime");
    // Inserting before the first record that is not newer keeps the list newest first: times 5, 9,
    // 7 end up as 9, 7, 5. The cut below can then simply take the front.
    auto at = std::find_if(order.begin(), order.end(), [nTime](const Record& r) { return r.nTime <= nTime; });
    order.insert(at, Record{name, nTime, std::move(member)});
  }
  CJsonVariant* pKept = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  for (std::size_t i = 0; i < order.size() && i < static_cast<std::size_t>(kMaxRecords); ++i)
    jsonmember::Set(pKept, order[i].name.c_str(), CJsonVariant::Clone(order[i].node.get()));
  jsonmember::Set(pRoot, "Upgrade", pKept);
  TClibStr text;
  CJsonVariant::Render(pRoot, TRUE, text);
  m_pCacheCfg->SetCfgText(text.GetString());
}

void CUpgradeService::QueryUpgradeInfo() {
  if (!m_pCacheCfg) return;
  const std::string deviceName = m_pIAppCore->GetDeviceName() ? m_pIAppCore->GetDeviceName() : "";
  std::string moduleInfo;
  {
    const TClibStr text = m_pCacheCfg->GetCfgString();
    // The tree is a parsed copy of the text, so the SetString calls inside the loop change the
    // stored configuration without disturbing this walk.
    CJsonRef root(CJson::ParseText(text.GetString(), kUpgradeCodePage, kUpgradeCodePage));
    MLOG_MUST(root, "!thepJsonSysCfg.IsNull()");
    if (root) TrimUpgradeCache(root.get());
    const CJsonRef upgrade = jsonmember::Member(root.get(), "Upgrade");
    int nPosition = CJsonVariant::GetStartPosition(upgrade.get());
    const std::int64_t nNow = m_now();
    while (nPosition != 0) {
      const CJsonRef member(CJsonVariant::GetNext(upgrade.get(), nPosition));
      const std::string name = CJsonVariant::GetName(member.get()).GetString();
      if (name == deviceName) {
        // The record under the device name describes the framework, not a module, so it never
        // enters ModuleInfo. Its version is used only when the "Param" option gave none.
        if (m_szCurFrameworkVer.empty()) m_szCurFrameworkVer = Cut(MemberText(member.get(), "CurFrameworkVer"), 15);
        continue;
      }
      std::string cur = MemberText(member.get(), "CurMD5");
      std::string file = MemberText(member.get(), "FileName");
      // For this URL type the recorded name may carry a path, while the file on disk has only its
      // last component.
      if (MemberNumber(member.get(), "URLType") == 2) file = GetPkgFileName(file);
      std::error_code error;
      // A package whose file has gone within kVanishedWindow seconds of its completion has its
      // recorded MD5 cleared, both in the cache and in this request, so it is reported as not
      // held. After that time a missing file is taken as normal and the MD5 stays.
      // InstallListPackage relies on this when it deletes a package it could not install.
      if (!fs::exists(TmpFile(file), error) && nNow - MemberNumber(member.get(), "DownCPLTime") <= kVanishedWindow) {
        m_pCacheCfg->SetString(RecordPath(name).c_str(), "CurMD5", "", -1, true);
        cur.clear();
      }
      // Builds entries of the form "name,md5;": a module "news" with MD5 "AB12" and a cleared
      // "chart" give "news,AB12;chart,;".
      moduleInfo.append(name).append(",").append(cur).append(";");
    }
  }
  moduleInfo = Cut(moduleInfo, kModuleInfoMax);

  qor::mobile::IAppInfo* pIInfo = m_pIAppCore->GetAppInfo();
  const std::string machineInfo = pIInfo && pIInfo->GetMachineInfo() ? pIInfo->GetMachineInfo() : "";
  auto cfg = [this](LPCSTR lpszSection, LPCSTR lpszKey) {
    return CfgText(m_pCacheCfg, lpszSection, lpszKey, static_cast<WORD>(kCfgValueMax + 1));
  };
  std::string phone = cfg("UserData", "PhoneNum");
  // When the cache has no number, the sixth field of the machine information stands in for it,
  // except on the device named "qorw".
  if (phone.empty() && Lower(deviceName) != "qorw") {
    std::vector<std::string> fields;
    SplitStrToArray(machineInfo.c_str(), ";", fields);
    if (fields.size() > 5) phone = Cut(fields[5], kCfgValueMax);
  }
  std::vector<BYTE> buffer(kQueryRoom, 0);
  CIXCommon ix(nullptr, nullptr);
  ix.CreateStructToNodeWrite(kQueryFunc, buffer.data(), kQueryRoom);
  ix.ModifyPkgOpt(IXPKGOPT_KEYS, 0);
  ix.InitBuffer();
  ix.SetItemValue("DeviceName", deviceName.c_str());
  ix.SetItemValue("ClientVer", m_szCurFrameworkVer.c_str());
  ix.SetItemValue("ModuleInfo", moduleInfo.c_str());
  ix.SetItemValue("GetFrame", m_bGetFrame ? "1" : "0");
  ix.SetItemValue("ClientType", "0");
  ix.SetItemValue("NetType", std::to_string(m_pIAppCore->GetNetworkStatus()).c_str());
  ix.SetItemValue("MachineInfo", machineInfo.c_str());
  ix.SetItemValue("Account", cfg("UserData", "Account").c_str());
  ix.SetItemValue("PhoneNum", phone.c_str());
  ix.SetItemValue("BranchID", cfg("UserData", "BranchID").c_str());
  ix.SetItemValue("Area", cfg("Region", "region").c_str());
  ix.SetItemValue("City", cfg("Region", "city").c_str());
  ix.SetItemValue("Country", cfg("Region", "country").c_str());
  ix.SetItemValue("ISP", cfg("Region", "isp").c_str());
  ix.AddEOL();
  if (!ix.SetEOR()) MLOG_WARN(0, "%s", "VersionAdm2:QueryUpgradeInfo: the request could not be completed");
  qor::mobile::ISession* pISession = GetSession();
  qor::zediv::IJob* pIJob = pISession ? pISession->CreateJob(jobclass::kInetTQL, 0, 5) : nullptr;
  if (!pIJob) {
    MLOG_ERR(0, "%s", "\xbb\xd8\xbb\xb0\xd2\xec\xb3\xa3");  // 回话异常
    return;
  }
  pIJob->Set("Name", kQueryFunc);
  pIJob->Set("Body", static_cast<LPCVOID>(buffer.data()), static_cast<int>(ix.GetIXSize()));
  SendJob(pIJob, 0);
  pIJob->Release();
}

void CUpgradeService::OnJobAns(qor::zediv::IJob*, LPCSTR lpszClassName, LPCSTR lpszFuncName, LPCVOID pBody,
                               int nBodyLength, INT64) {
  const std::string className = lpszClassName ? lpszClassName : "";
  const auto* pBytes = static_cast<const std::uint8_t*>(pBody);
  const std::size_t nLength = nBodyLength > 0 ? static_cast<std::size_t>(nBodyLength) : 0;
  // Held across the whole answer, so the downloader calls queued while handling it go out together
  // once the state is settled.
  RunLock lock(*this);
  if (className == jobclass::kInetTQL && lpszFuncName && std::string(lpszFuncName) == kQueryFunc) {
    OnQueryUpgradeInfoAns(pBytes, nLength);
    return;
  }
  if (className != "CTAJob_RAW") return;
  const std::optional<upgradechunk::Chunk> chunk = upgradechunk::ReadAnswer(pBytes, nLength);
  if (!chunk) {
    MLOG_WARN(0, "9911 answer of %zu bytes refused", nLength);
    // Like a job error: the package is skipped.
    OnDownFail();
    return;
  }
  OnDownData(*chunk);
}

// Which job failed is not looked at: a failed query takes the same path as a failed download.
bool CUpgradeService::OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) {
  RunLock lock(*this);
  return OnDownFail();
}

// Turns the server's rows into the package list. A refusal is reported with the server's number
// and leaves the list as it is. An accepted answer either starts the framework package at once or
// passes the list to OnFileDone, which begins the walk.
void CUpgradeService::OnQueryUpgradeInfoAns(const std::uint8_t* pBody, std::size_t nLength) {
  const UpgradeQueryAnswer answer = ReadUpgradeQueryAnswer(pBody, nLength);
  if (answer.nReturnNo != 0) {
    SendError(answer.nReturnNo, Cut(answer.message, 127).c_str());
    return;
  }
  CJsonRef root;
  if (m_pCacheCfg)
    root = CJsonRef(CJson::ParseText(m_pCacheCfg->GetCfgString().GetString(), kUpgradeCodePage, kUpgradeCodePage));
  const CJsonRef upgrade = jsonmember::Member(root.get(), "Upgrade");
  // Each row is copied because the answer is const and the resume check below works on the row
  // that goes into the list.
  for (UpgradeItem row : answer.rows) {
    const CJsonRef record = jsonmember::Member(upgrade.get(), row.PKGName.c_str());
    if (CJsonVariant::GetType(record.get()) != JT_NULL && row.URLType != 2)
      CheckResume(row, Cut(MemberText(record.get(), "Hash"), UpgradeItem::kMD5Width));
    if (row.VersionST == 2 && row.PKGType == 0 && m_bGetFrame) {
      // The framework package runs alone: what the client runs on comes before any module.
      m_nCurUpdateType = 1;
      // assign also throws away the modules collected from earlier rows, so the position of the
      // framework row in the answer does not matter.
      m_arPkg.assign(1, row);
      StartPackage(0, false);
      return;
    }
    m_arPkg.push_back(row);
  }
  m_nCurIndex = 0;
  // Type 0 makes OnFileDone pass both of its "package finished" branches and start the list. No
  // "UPDS_Start" is sent for an empty list; OnFileDone then reports it as done.
  m_nCurUpdateType = 0;
  if (!m_arPkg.empty()) {
    CJsonVariant* pContent = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
    jsonmember::Set(pContent, "UpdateState", CJsonVariant::NewInteger(0));
    MLOG_INFO(0, "UPDS_Start(%zu)", m_arPkg.size());
    AsyncNotify(pContent, "UPDS_Start", "0", 0, "", false);
    CJsonVariant::Release(pContent);
  }
  OnFileDone();
}

void CUpgradeService::OnFileDone() {
  // Length and hash belong to the package that just ended and must not carry over into the next
  // one.
  m_nAlreadyDownLen = 0;
  m_Hash = upgradechunk::PackageHash();
  MLOG_INFO(0, "m_nCurUpdateType=%d", m_nCurUpdateType);
  const std::string now = NowText();
  if (m_nCurUpdateType == 1) {
    if (m_nCurIndex < m_arPkg.size() && m_pCacheCfg) {
      const UpgradeItem& item = m_arPkg[m_nCurIndex];
      const std::string record = RecordPath(item.PKGName);
      // When the package name is the device name, QueryUpgradeInfo reads this value back and sends
      // it as "ClientVer" if no version was set by option.
      m_pCacheCfg->SetString(record.c_str(), "CurFrameworkVer", item.PKGMD5.c_str(), -1, true);
      m_pCacheCfg->SetString(record.c_str(), "DownCPLTime", now.c_str(), -1, true);
      m_pCacheCfg->SetString(record.c_str(), "CurMD5", item.PKGMD5.c_str(), -1, true);
    }
    SendDone(0, false);
    ResetDownload();
    CancelHttp();
    return;
  }
  if (m_nCurUpdateType == 2) {
    if (m_nCurIndex >= m_arPkg.size()) {
      MLOG_WARN(0, "%s", kWrongBranch);
      return;
    }
    const UpgradeItem item = m_arPkg[m_nCurIndex];
    // Moved on before the install, so a package that fails to install does not stop the run. From
    // here m_nCurIndex names the next package, while item still holds the finished one.
    ++m_nCurIndex;
    if (m_pCacheCfg) {
      const std::string record = RecordPath(item.PKGName);
      m_pCacheCfg->SetString(record.c_str(), "FileName", item.PKGFileName.c_str(), -1, true);
      m_pCacheCfg->SetInt(record.c_str(), "URLType", item.URLType, -1, true);
      // The time is written before the install, so if InstallListPackage deletes the file, the
      // next query finds a recent completion without a file and clears the MD5.
      m_pCacheCfg->SetString(record.c_str(), "DownCPLTime", now.c_str(), -1, true);
    }
    InstallListPackage(item);
    if (m_nCurIndex >= m_arPkg.size()) {
      // Traced by UpType: a list 1,1 ends with state 0 and AllDone. A list 1,1,2 sends state 0
      // after its second package and ends with state 1 and AllDone. A list 2,2 sends state 0
      // before its first package and ends the same way.
      SendDone(item.UpType == 1 ? 0 : 1, true);
      CancelHttp();
      ResetDownload();
      return;
    }
    // This sees the step from type 1 to another type only between neighbours, so packages of type
    // 1 have to come first in the list for state 0 to be sent once and at the right moment.
    if (item.UpType == 1 && m_arPkg[m_nCurIndex].UpType != 1) SendDone(0, false);
    StartPackage(m_nCurIndex, false);
    return;
  }
  // After a query answer.
  if (!m_bExpand && !ListFromDescriptionFile()) return;
  if (m_arPkg.empty()) {
    SendDone(0, false);
    ResetDownload();
    CancelHttp();
    return;
  }
  MLOG_INFO(0, kModulesStart, static_cast<int>(m_arPkg.size()));
  if (m_arPkg[m_nCurIndex].UpType != 1) SendDone(0, false);
  m_nCurUpdateType = 2;
  // The stored hash is used for this first package, so a resumed download goes on with the hash
  // its item carries.
  StartPackage(m_nCurIndex, true);
}

// Builds the package list from "upgrade.json": the device's entry holds the modules under "SubMM".
// Returns false after reporting an error when the device has no modules there; the list is empty
// by then, so the run is over.
bool CUpgradeService::ListFromDescriptionFile() {
  MLOG_WARN(0, "%s", "\xc0\xcf\xc2\xdf\xbc\xad\xb7\xd6\xd6\xa7");  // 老逻辑分支
  const std::string deviceName = m_pIAppCore && m_pIAppCore->GetDeviceName() ? m_pIAppCore->GetDeviceName() : "";
  qor::mobile::ILocalCfg* pIDescription = m_pIAppCore
      ? m_pIAppCore->CreateLocalCfg("upgrade.json", qor::mobile::CfgType_Json, m_pIAppCore->GetTmpPath(), false)
      : nullptr;
  MLOG_MUST(pIDescription != nullptr, "thepUpGradeCfg != NULL");
  CJsonRef description;
  if (pIDescription) {
    pIDescription->ReloadCfg(true);
    description =
        CJsonRef(CJson::ParseText(pIDescription->GetCfgString().GetString(), kUpgradeCodePage, kUpgradeCodePage));
  }
  CJsonRef cache;
  if (m_pCacheCfg)
    cache = CJsonRef(CJson::ParseText(m_pCacheCfg->GetCfgString().GetString(), kUpgradeCodePage, kUpgradeCodePage));
  const CJsonRef device = jsonmember::Member(description.get(), deviceName.c_str());
  const CJsonRef modules = jsonmember::Member(device.get(), "SubMM");
  const CJsonRef records = jsonmember::Member(cache.get(), "Upgrade");
  // Empties the list before it is filled again, and leaves nothing behind if the check below
  // fails.
  ResetDownload();
  if (CJsonVariant::GetType(modules.get()) != JT_OBJECT || CJsonVariant::GetCount(modules.get()) == 0) {
    // 升级失败,请检查服务端upgrade.json配合和客户端syscfg.json/Public.DeviceName,名字是否一致
    MLOG_ERR(0, "%s",
             "\xc9\xfd\xbc\xb6\xca\xa7\xb0\xdc,\xc7\xeb\xbc\xec\xb2\xe9\xb7\xfe\xce\xf1\xb6\xcb"
             "upgrade.json\xc5\xe4\xba\xcf\xba\xcd\xbf\xcd\xbb\xa7\xb6\xcb"
             "syscfg.json/Public.DeviceName,\xc3\xfb\xd7\xd6\xca\xc7\xb7\xf1\xd2\xbb\xd6\xc2");
    SendError(-1, "\xc9\xe8\xb1\xb8\xc5\xe4\xd6\xc3\xb2\xbb\xd2\xbb\xd6\xc2");  // 设备配置不一致
    return false;
  }
  auto upper = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
  };
  // Two passes put the modules of UPType 1 ahead of those of UPType 2, the order OnFileDone
  // depends on. Modules with another value match neither pass and are left out.
  for (int nPass = 1; nPass <= 2; ++nPass) {
    int nPosition = CJsonVariant::GetStartPosition(modules.get());
    while (nPosition != 0) {
      const CJsonRef module(CJsonVariant::GetNext(modules.get(), nPosition));
      if (MemberNumber(module.get(), "UPType") != nPass) continue;
      UpgradeItem item;
      item.PKGName = Cut(CJsonVariant::GetName(module.get()).GetString(), UpgradeItem::kNameWidth);
      item.PKGMD5 = Cut(MemberText(module.get(), "MD5"), UpgradeItem::kMD5Width);
      item.PKGFileName = Cut(MemberText(module.get(), "FName"), UpgradeItem::kFileNameWidth);
      item.UnZipPath = Cut(MemberText(module.get(), "UnZipPath"), UpgradeItem::kUnZipPathWidth);
      item.PKGSign = Cut(MemberText(module.get(), "Sign"), UpgradeItem::kSignWidth);
      item.UpType = nPass;
      const CJsonRef record = jsonmember::Member(records.get(), item.PKGName.c_str());
      const CJsonRef recordMD5 = jsonmember::Member(record.get(), "CurMD5");
      std::string cur;
      // A recorded MD5 counts even when it is empty, as QueryUpgradeInfo leaves it for a vanished
      // file; it then differs from the wanted one and the module starts from 0. Only without a
      // record entry is the file in the temporary folder hashed.
      if (recordMD5 && CJsonVariant::GetType(recordMD5.get()) != JT_NULL) {
        cur = CJsonVariant::AsStr(recordMD5.get(), TRUE).GetString();
        item.PKGSize = static_cast<std::int32_t>(MemberNumber(record.get(), "FileLen"));
        CheckResume(item, item.PKGMD5);
      } else {
        std::vector<BYTE> content;
        LoadFileToBuffer(content, TmpFile(item.PKGFileName).c_str());
        char szHex[33] = {};
        clibMD5ToHex(content.data(), static_cast<int>(content.size()), szHex);
        cur = szHex;
        item.PKGSize = 0;
        item.nResumeOffset = 0;
      }
      // Both sums are put in upper case, since hex digits may come in either case and the
      // comparison is by text.
      item.PKGMD5 = upper(item.PKGMD5);
      cur = upper(cur);
      const bool bDiffers = item.PKGMD5 != cur;
      // With equal sums, size 500 and offset 500 the module is complete and skipped; with offset
      // 300 it is listed and keeps its resume state. A size of 0 is never taken as complete.
      // Differing sums drop the resume state, because the bytes on disk belong to another package.
      if (!bDiffers && item.PKGSize == item.nResumeOffset && item.PKGSize > 0) continue;
      if (bDiffers) {
        item.PKGSize = 0;
        item.nResumeOffset = 0;
        item.hash = upgradechunk::PackageHash();
      }
      // Modules from the description are always unpacked, so each must pass VerifyPackage and
      // needs a "Sign" value.
      item.UNZip = 1;
      m_arPkg.push_back(item);
    }
  }
  m_nCurIndex = 0;
  return true;
}

// Decides whether a downloaded file may be installed and works out where. target is the home path
// plus the package's folder, with a slash at the end because file names are appended to it
// directly. Use it only when the result is true.
bool CUpgradeService::VerifyPackage(const UpgradeItem& item, const std::string& source, std::string& target) {
  const std::string home = m_pIAppCore && m_pIAppCore->GetHomePath() ? m_pIAppCore->GetHomePath() : "";
  // An empty home path is refused too, as the package's folder would otherwise be taken relative
  // to the working directory.
  if (home.empty() || !IsInsideFolder(item.UnZipPath)) {
    MLOG_WARN(0, "%s(%s)", kOutsideHome, item.UnZipPath.c_str());
    return false;
  }
  target = home + item.UnZipPath;
  if (target.empty() || target.back() != '/') target += "/";
  // A missing key means refusal, not a skipped check.
  if (m_strPublicKey.empty()) {
    MLOG_WARN(0, "%s(%s): no public key", kNotVerified, item.PKGFileName.c_str());
    return false;
  }
  std::vector<BYTE> content;
  // The signature is checked over the complete file as it lies on disk, after the download, so an
  // unreadable or altered file fails here.
  if (!LoadFileToBuffer(content, source.c_str()) || !PackageSignature::Verify(m_strPublicKey, content, item.PKGSign)) {
    MLOG_WARN(0, "%s(%s)", kNotVerified, item.PKGFileName.c_str());
    return false;
  }
  return true;
}

// Carries out what UNZip asks for: 1 unpacks into the target folder, 2 copies the file there, and
// another value only records the MD5. The MD5 is recorded as the last step of success, so after a
// failure the cache keeps its earlier value and later queries do not report this package as
// installed.
void CUpgradeService::InstallListPackage(const UpgradeItem& item) {
  const std::string name = GetPkgFileName(item.PKGFileName);
  const std::string source = TmpFile(name);
  const std::string record = RecordPath(item.PKGName);
  auto setCurMD5 = [&] {
    if (m_pCacheCfg) m_pCacheCfg->SetString(record.c_str(), "CurMD5", item.PKGMD5.c_str(), -1, true);
  };
  if (item.UNZip != 1 && item.UNZip != 2) {
    MLOG_NOTICE(0, kRecorded, item.PKGName.c_str(), item.PKGMD5.c_str());
    setCurMD5();
    return;
  }
  std::string target;
  if (!VerifyPackage(item, source, target)) {
    // The refused file is removed so that it is not picked up again from the temporary folder.
    DeletePackageFile(item.PKGFileName);
    SendError(-1, kNotVerified);
    return;
  }
  std::error_code error;
  fs::create_directories(target, error);
  if (item.UNZip == 2) {
    const std::string copy = target + name;
    // An existing copy without write permission could not be opened for overwriting, while
    // removing it depends on the folder's permissions. The result is not checked, as copy_file
    // decides whether the step worked.
    fs::remove(copy, error);
    if (!fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error)) {
      MLOG_WARN(0, "copy %s -> %s failed", source.c_str(), copy.c_str());
      return;
    }
    // copy_file takes over the source's permissions, so the owner's write permission is added in
    // case the source lacks it.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, error);
    MLOG_NOTICE(0, kCopied, source.c_str(), copy.c_str());
    if (Lower(fs::path(name).extension().string()) == ".zip") {
      CJsonVariant* pLoad = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
      jsonmember::Set(pLoad, "CurUseName", CJsonVariant::NewString(name.c_str()));
      TClibStr text;
      CJsonVariant::Render(pLoad, TRUE, text);
      CJsonVariant::Release(pLoad);
      // Names the zip now in use, for example CurUseName "news.zip". It is written after the copy,
      // so it does not point to a file that has yet to arrive.
      std::ofstream out(target + "loadsetting.json", std::ios::binary | std::ios::trunc);
      out.write(text.GetString(), text.GetLength());
      // A failed open or write shows up here as well, and returning leaves the MD5 unrecorded.
      if (!out.flush()) return;
    }
    setCurMD5();
    return;
  }
  if (!CUnzipFile::ExtractAll(source.c_str(), target.c_str())) {
    MLOG_WARN(0, kUnzipFailed, source.c_str(), target.c_str());
    DeletePackageFile(item.PKGFileName);
    SendError(-1, "\xbd\xe2\xd1\xb9\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc");  // 解压文件失败
    return;
  }
  MLOG_NOTICE(0, kUnzipped, source.c_str(), target.c_str());
  // Runs only after the files are unpacked, since the configuration is read again from disk. The
  // copy branch does not trigger it.
  ReloadZedivCfg(item.PKGName);
  setCurMD5();
}

// Hands a freshly unpacked configuration to the running engine. It applies to packages with
// "zediv" anywhere in their name, in any case; if the configuration, session manager or engine is
// absent, nothing happens.
void CUpgradeService::ReloadZedivCfg(const std::string& pkgName) {
  if (Lower(pkgName).find("zediv") == std::string::npos || !m_pIAppCore) return;
  qor::mobile::ILocalCfg* pIZediv = m_pIAppCore->GetZedivCfg();
  qor::mobile::ISessionManager* pIManager = m_pIAppCore->GetSessionManager();
  qor::IObject* pIEngine = pIManager ? pIManager->GetDUZodava() : nullptr;
  if (!pIZediv || !pIEngine) return;
  // Has to come before GetCfgText, which would otherwise return the text loaded earlier.
  pIZediv->ReloadCfg(true);
  std::vector<char> text(kZedivCfgRoom, '\0');
  pIZediv->GetCfgText(text.data(), kZedivCfgRoom);
  // Guarantees a terminator even when the text fills the buffer, as strlen below relies on one.
  text.back() = '\0';
  pIEngine->Set("ConfigXml", static_cast<LPCSTR>(text.data()), static_cast<int>(std::strlen(text.data())));
}

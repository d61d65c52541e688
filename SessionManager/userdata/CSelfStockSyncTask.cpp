/*
 * Carries one file through its exchange with the server. Start compares the stored versions, marks
 * and times and chooses a direction; answers come back through OnJobAns, and a merged download may
 * turn into an upload within the same task. Content too large for one request and not a plain
 * group goes up as a file first, and the request then refers to that file. Init must come before
 * everything else, since it binds the service, the session and the status section the other
 * methods use. Whatever path is taken has to end in Complete, because the service starts the next
 * task only then.
 */
#include "userdata/CSelfStockSyncTask.h"

#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "clib/ClibDateTime.h"
#include "clib/ClibMD5.h"
#include "clib/ClibNumberText.h"
#include "docs/CJson.h"
#include "foundation/FileIO.h"
#include "ix/CIXCommon.h"
#include "userdata/BlockIndex.h"
#include "userdata/CSelfStockDS.h"
#include "userdata/SelfStockTexts.h"
#include "userdata/UserDataNames.h"
#include "userdata/ZozAnswer.h"
#include "userdata/ZozLines.h"

#include <filesystem>
#include <system_error>
#include <vector>

using namespace selfstocktext;

namespace {

constexpr int kRequestBuffer = 1024;
// This is the whole request, not just the content: SendUp treats data that does not fit as being
// over the limit.
constexpr int kUploadBuffer = 8192;
constexpr size_t kUnpackCap = 65536;
constexpr size_t kUnpackCapLarge = size_t{1} << 20;
// Group text shorter than this is sent unpacked, even when zipping is on.
constexpr size_t kZipThreshold = 1024;

// Reads the file itself instead of going through the service's LoadGroupFile. A missing or
// unreadable file gives an empty string.
std::string ReadDisk(const std::string& strPath) {
  const auto bytes = platform::FileIO::readFile(strPath, size_t{16} << 20);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string LocalTimeText(INT64 t) {
  char sz[32] = {};
  return clibTimeToText(static_cast<time_t>(t), sz, sizeof sz);
}

// The request text for the log, with the terminal information masked: it holds the
// machine id and the bound phone number.
std::string MaskedRequest(const std::string& strRequest, const std::string& strMachineInfo) {
  std::string out = strRequest;
  // An empty search text is found at every position, so the loop below would insert asterisks
  // without end.
  if (strMachineInfo.empty()) return out;
  // The search resumes 3 characters on, just behind the inserted asterisks.
  for (size_t at = out.find(strMachineInfo); at != std::string::npos; at = out.find(strMachineInfo, at + 3))
    out.replace(at, strMachineInfo.size(), "***");
  return out;
}

// The lower-case guest needs its own test, as the letter test only catches capitals. rfind with
// position 0 is a starts-with test. An empty user is not refused here.
bool RefusedUser(const std::string& strUser) {
  return strUser == "guest" || (!strUser.empty() && (strUser[0] == 'E' || strUser[0] == 'G')) ||
      strUser.find("QorAssistantDefaultCloudUser") != std::string::npos || strUser.rfind("NA:", 0) == 0;
}

}  // namespace

// Gives back the session reference taken in Init.
CSelfStockSyncTask::~CSelfStockSyncTask() {
  if (m_pISession) m_pISession->Release();
}

// Takes the task's settings from the service. The service is kept as a plain pointer and must
// outlive the task; the session gets a reference of its own.
void CSelfStockSyncTask::Init(int nKind, CSelfStockDS* pService, const std::string& strPath,
                              const std::string& strGroup, bool bForceUp, bool bChange, int nMerge) {
  m_nKind = nKind;
  m_pSelfStockDS = pService;
  m_strPath = strPath;
  // For a path without a slash, npos + 1 wraps to 0 and the whole text is taken as the name.
  const std::string strName = strPath.substr(strPath.find_last_of('/') + 1);
  m_strFileName = strName;
  m_szCurentGroup = strGroup.substr(0, 31);
  m_bForceUp = bForceUp;
  m_bChange = bChange;
  m_nMerge = nMerge;
  // Has to match StatusSection in the service, which writes the server versions this task reads.
  // Here the key is made from the group name after the cut to 31 characters.
  m_strStatusPath = "PriChange/Status/" + userdata::MakeStatusKey(m_szCurentGroup);
  MLOG_INFO(0, kTaskInitLog, m_szCurentGroup.c_str(), m_strFileName.c_str(), bForceUp ? 1 : 0, bChange ? 1 : 0, nMerge);
  m_pIAppCore = pService->AppCore();
  m_pISession = pService->GetSession();
  // Answers arrive later, so the session must stay alive until the task is destroyed.
  if (m_pISession) m_pISession->AddRef();
  MLOG_MUST(m_pIAppCore != nullptr && m_pISession != nullptr, "m_pIAppCore != NULL&&m_pISession != NULL");
}

// nSize includes the terminator, so at most nSize - 1 characters come back, and it must be at
// least 1. Without a configuration the value is empty.
std::string CSelfStockSyncTask::ItemText(LPCSTR lpszKey, int nSize) {
  qor::mobile::ILocalCfg* pCfg = m_pSelfStockDS->CacheCfg();
  if (!pCfg) return {};
  std::vector<char> buffer(static_cast<size_t>(nSize), '\0');
  pCfg->GetString(m_strStatusPath.c_str(), lpszKey, buffer.data(), static_cast<WORD>(nSize), -1, false);
  buffer.back() = '\0';
  return buffer.data();
}

// Without a configuration every mark reads as 0, that is, neither changed nor synced.
int CSelfStockSyncTask::ItemInt(LPCSTR lpszKey) {
  qor::mobile::ILocalCfg* pCfg = m_pSelfStockDS->CacheCfg();
  return pCfg ? pCfg->GetInt(m_strStatusPath.c_str(), lpszKey, -1, false) : 0;
}

void CSelfStockSyncTask::SetItemText(LPCSTR lpszKey, const std::string& strValue) {
  if (qor::mobile::ILocalCfg* pCfg = m_pSelfStockDS->CacheCfg())
    pCfg->SetString(m_strStatusPath.c_str(), lpszKey, strValue.c_str(), -1, true);
}

void CSelfStockSyncTask::SetItemInt(LPCSTR lpszKey, int nValue) {
  if (qor::mobile::ILocalCfg* pCfg = m_pSelfStockDS->CacheCfg())
    pCfg->SetInt(m_strStatusPath.c_str(), lpszKey, nValue, -1, true);
}

// Hashes the content as it stands. Call it before PrepareUpload, which may replace the text with
// its packed form; the hash is meant for the plain content. The buffer takes 32 hex digits and the
// terminator.
void CSelfStockSyncTask::KeepContentMD5() {
  char szMD5[33] = {};
  clibMD5ToHex(m_strContent.data(), static_cast<int>(m_strContent.size()), szMD5);
  m_strMD5 = szMD5;
}

// Hands the result to the service, which starts the next task or ends the run. Each path calls it
// once; a second call would skip a task that has not run.
void CSelfStockSyncTask::Complete(int nCode, const std::string& strMessage) {
  // The service may free this task: nothing may touch it afterwards.
  m_pSelfStockDS->CompleteSyncTask(this, nCode, strMessage);
}

// Chooses between upload, download and nothing to do. Manual, merging and forced runs go by
// version and change mark; the remaining automatic runs also compare the change times.
void CSelfStockSyncTask::Start() {
  // A refused account finishes with code 0 and its mark set as synced, so the queue moves on
  // without an error.
  if (RefusedUser(m_pSelfStockDS->GetUserID())) {
    m_pSelfStockDS->MarkChange(m_szCurentGroup, 0, 1, m_strFileName);
    Complete(0, kAccountRefused);
    return;
  }
  const std::string strServerVer = ItemText("CurServerVer", 128);
  const std::string strLocalVer = ItemText("serverver", 128);
  // When versions were queried, the zip setting is the one OnQueryVerAns stored for this group;
  // otherwise the service's general setting applies.
  m_bZip = m_pSelfStockDS->QueryVerFlag() ? ItemInt("Zip") == 1 : m_pSelfStockDS->ZipFlag();
  m_pSelfStockDS->LoadGroupFile(m_strPath, m_strContent);
  KeepContentMD5();
  if (m_nKind == Kind_Private && m_pSelfStockDS->CacheCfg()) {
    char szSynced[64] = {};
    const std::string strSection = "SelfStock/" + m_szCurentGroup;
    m_pSelfStockDS->CacheCfg()->GetString(strSection.c_str(), "LastSyncMD5", szSynced, sizeof szSynced, -1, false);
    if (!userdata::EqualsNoCase(szSynced, m_strMD5)) m_bChange = true;
  }
  MLOG_INFO(0, kCompareLog, strLocalVer.c_str(), strServerVer.c_str(), m_bChange ? 1 : 0, m_bForceUp ? 1 : 0, m_nMerge,
            static_cast<int>(m_strContent.size()));
  // The query was made and brought no version for this group, so there is no server version to
  // compare with and the local content is sent up.
  if (strServerVer.empty() && m_pSelfStockDS->QueryVerFlag()) {
    MLOG_INFO(0, "%s", kNoServerVer);
    m_bForceUp = true;
  }
  // With local version 5 and server version 7 the task downloads, unless an upload is forced. With
  // 5 on both sides it uploads if there is a local change and no merge is asked for. A merge with
  // equal versions downloads first. An empty local version counts as different even when the
  // server's is empty too.
  if (!m_pSelfStockDS->AutoSync() || m_nMerge != 0 || m_bForceUp) {
    if (strLocalVer != strServerVer || strLocalVer.empty()) {
      if (m_bForceUp)
        PrepareUpload();
      else
        SendDown();
    } else if (m_nMerge == 0 && (m_bChange || m_bForceUp)) {
      PrepareUpload();
    } else {
      SendDown();
    }
    return;
  }
  // Only automatic runs without merge or force get this far. The local time is stored as a number
  // and the server's as text, so both are converted before comparing.
  const INT64 tLocal = clibStrToInt64(ItemText("LastChangeTime", 32).c_str());
  const std::string strServerTime = ItemText("CurSvcUpdateTime", 64);
  const INT64 tServer = clibTextToTime(strServerTime.c_str());
  const int nChange = ItemInt("Change");
  const int nSync = ItemInt("Sync");
  const std::string strLocalTime = LocalTimeText(tLocal);
  MLOG_INFO(0, kTimeLog, strServerTime.c_str(), strLocalTime.c_str(), nChange, nSync);
  // A later time alone is not enough: the versions must differ as well, or the server copy is the
  // one already held. A server time of 0 counts as unknown.
  if (tServer > tLocal && tServer != 0 && strLocalVer != strServerVer) {
    MLOG_INFO(0, kServerNewer, strServerTime.c_str(), strLocalTime.c_str());
    m_nMerge = 0;
    SendDown();
    return;
  }
  // Empty content or a missing file is not sent, so it cannot replace the server's copy; such a
  // task falls through to the download.
  if (nChange == 1 && nSync == 0 && !m_strContent.empty() &&
      std::filesystem::exists(m_pSelfStockDS->UserRoot() + m_strFileName)) {
    MLOG_INFO(0, kLocalNewer, strServerTime.c_str(), strLocalTime.c_str());
    PrepareUpload();
    return;
  }
  // No local change, marked as synced and equal versions: there is nothing to transfer.
  if (nChange == 0 && nSync == 1 && strLocalVer == strServerVer) {
    m_pSelfStockDS->MarkChange(m_szCurentGroup, 0, 1, m_strFileName);
    Complete(0, kSameVersion);
    return;
  }
  // Any combination not decided above ends in a download.
  MLOG_INFO(0, "%s", kDownDefault);
  SendDown();
}

// True means the request is under way and the answer will arrive in OnJobAns. On false no answer
// follows, so the caller has to finish the task itself.
bool CSelfStockSyncTask::SendTQL(const std::string& strFuncName, const std::string& strBody) {
  qor::zediv::IJob* pIJob = m_pISession ? m_pISession->CreateJob("CTAJob_InetTQL", 0, 5) : nullptr;
  if (!pIJob) return false;
  pIJob->Set("Name", strFuncName.c_str());
  pIJob->Set("Body", static_cast<LPCVOID>(strBody.data()), static_cast<int>(strBody.size()));
  const int nResult = m_pSelfStockDS->SendJob(pIJob, 0);
  pIJob->Release();
  return nResult == 0;
}

// Asks for the server's copy. The group name selects the data, and the Kind decides which of the
// two functions serves it.
void CSelfStockSyncTask::SendDown() {
  const std::string strFunc = m_nKind == Kind_Group ? "ZOZ:DownSelfStock" : "ZOZ:DownPersonalized";
  std::vector<BYTE> buffer(kRequestBuffer, 0);
  CIXCommon ix(nullptr, nullptr);
  ix.CreateStructToNodeWrite(strFunc.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  ix.ModifyPkgOpt(0x200, 0);
  ix.InitBuffer();
  std::string strVersion = ItemText("serverver", 64);
  // With a local change pending the stored version is left out of the request, except where
  // GetQSID() gives 15.
  if (ItemInt("Change") != 0 && m_pIAppCore && m_pIAppCore->GetQSID() != 15) strVersion.clear();
  ix.SetItemValue("QORID", m_pSelfStockDS->GetUserID().c_str());
  ix.SetItemValue("GroupName", m_szCurentGroup.c_str());
  ix.SetItemValue("Version", strVersion.c_str());
  if (!m_pSelfStockDS->AppendParam().empty()) ix.SetItemValue("AppendParam", m_pSelfStockDS->AppendParam().c_str());
  ix.AddEOL();
  ix.SetEOR();
  const LPCSTR lpszBody = reinterpret_cast<LPCSTR>(ix.GetIXBuffer());
  MLOG_INFO(0, kDownLog, m_strFileName.c_str(), lpszBody);
  // A request that never leaves would hold the queue for good.
  if (!SendTQL(strFunc, std::string(lpszBody, ix.GetIXSize()))) Complete(-1, kServiceBroken);
}

// The answer to a file upload is only the halfway point: it leads to SendUp, which tells the
// server where the file lies. Other job classes and function names are ignored.
void CSelfStockSyncTask::OnJobAns(const std::string& strClassName, const std::string& strFuncName, LPCSTR lpAnswer,
                                  int nLength) {
  if (strClassName == "CTAJob_TFSUpLoadEx") {
    SendUp();
    return;
  }
  if (strClassName != "CTAJob_InetTQL") return;
  if (strFuncName == "ZOZ:DownSelfStock" || strFuncName == "ZOZ:DownPersonalized")
    OnDownAns(lpAnswer, nLength);
  else if (strFuncName == "ZOZ:UpSelfStock" || strFuncName == "ZOZ:UpPersonalized")
    OnUpAns(lpAnswer, nLength);
}

// Checks the answer, unpacks the data and stores it according to the Kind. Group text either
// replaces the file or is merged into it, and a merged result may be uploaded straight away by the
// same task.
void CSelfStockSyncTask::OnDownAns(LPCSTR lpAnswer, int nLength) {
  const std::string strFunc = m_nKind == Kind_Group ? "ZOZ:DownSelfStock" : "ZOZ:DownPersonalized";
  const std::string strText = lpAnswer && nLength > 0 ? std::string(lpAnswer, static_cast<size_t>(nLength)) : "";
  MLOG_INFO(0, kDownLog, m_strFileName.c_str(), strText.c_str());
  qor::mobile::ILocalCfg* pCfg = m_pSelfStockDS->CacheCfg();
  // PrepareUpload sets this mark when a group was too large to send. While it stands, an automatic
  // run does not let a download replace the local content that never reached the server.
  if (m_pSelfStockDS->AutoSync() && pCfg && pCfg->GetInt("PriChange/Status/zoz_1", "ExceedMax", -1, false) != 0) {
    MLOG_INFO(0, kPendingUpLog, m_strFileName.c_str(), strText.c_str());
    Complete(-1, kPendingUp);
    return;
  }
  const userdata::ZozAnswer answer =
      userdata::ReadZozAnswer(strFunc, lpAnswer, nLength, m_nKind == Kind_Group ? "SelfStock" : "Personalized");
  if (answer.nReturnNo != 0) {
    Complete(answer.nReturnNo, answer.strMessage);
    return;
  }
  // No rows means the server sent no data, and the local file is left alone. An automatic merging
  // run then sends its own copy up, if there is one.
  if (answer.rows.empty()) {
    if (m_pSelfStockDS->AutoSync() && m_nMerge != 0) {
      m_strContent = ReadDisk(m_strPath);
      if (!m_strContent.empty()) {
        KeepContentMD5();
        PrepareUpload();
        return;
      }
    }
    Complete(0, kSyncDone);
    return;
  }
  const userdata::ZozAnswerRow& row = answer.rows.front();
  std::string strData = row.strData;
  // Despite its name this is true for data that does not look like plain lines: a list would show
  // a line end early, as in 1600000 followed by a break at position 7. Such data is unpacked even
  // if the row does not say it is zipped.
  const bool bPlainStart = strData.size() >= 16 && strData.substr(0, 15).find("\r\n") == std::string::npos;
  if (row.nIFZip == 1 || m_nKind != Kind_Group || bPlainStart) {
    std::string strPlain;
    // The cap limits how far the data may expand: 1048576 bytes for PriCS.dat and 65536 for
    // everything else.
    const size_t nCap = m_szCurentGroup == "PriCS.dat" ? kUnpackCapLarge : kUnpackCap;
    // Empty data is not unpacked and stays empty. When unpacking fails, the task ends before any
    // local file or stored version has changed.
    if (!strData.empty() && !userdata::UnpackZozData(strData, nCap, strPlain)) {
      Complete(-1, kInflateFailed);
      return;
    }
    strData = strPlain;
  }
  SetItemText("DeviceName", row.strDeviceName);
  SetItemText("serverver", row.strVersion);
  if (m_nKind != Kind_Group) {
    // The file name comes from the remark that SendUp attached when the data was uploaded.
    CJsonRef remark(row.strRemark.empty() ? nullptr : CJson::ParseText(row.strRemark.c_str(), 936, 936));
    std::string strName = CJsonVariant::AsStr(JsonItem(remark.get(), "FileName").get(), TRUE).GetString();
    strName = strName.substr(0, 47);
    if (m_nKind == Kind_Index) {
      // The server's records are passed one by one to the CreateGroup option, so the local index
      // file is not replaced as a whole here.
      for (size_t i = 0; i < userdata::BlockRecordCount(strData); ++i) {
        const std::string strTitle = userdata::BlockRecordTitle(strData, i);
        const std::string strCode = userdata::BlockRecordCode(strData, i);
        m_pSelfStockDS->SetOpt("CreateGroup", strTitle.c_str(), strCode.c_str());
      }
    } else if (userdata::IsSafeFileName(strName)) {
      // The name came with the answer and becomes part of a path, so it is used only after passing
      // the check. A refused name is cleared, which also skips the change mark below.
      std::error_code error;
      platform::FileIO::writeAtomically(m_pSelfStockDS->UserRoot() + strName, std::string_view(strData), error);
    } else {
      MLOG_WARN(0, kBadName, strName.c_str());
      strName.clear();
    }
    if (!strName.empty()) m_pSelfStockDS->MarkChange(strName, 0, 1, strName);
  } else if (!strData.empty()) {
    // The server's name only labels the change mark; one that could not name a file is
    // replaced by the task's own.
    std::string strGroup = row.strGroupName.empty() ? m_szCurentGroup : row.strGroupName;
    if (!userdata::IsValidGroupCode(strGroup)) {
      MLOG_WARN(0, kBadName, strGroup.c_str());
      strGroup = m_szCurentGroup;
    }
    std::string strCopy = strData;
    // A doubled carriage return is taken for a damaged line end: a\r\rb becomes a\r\nb. The search
    // then continues behind the replaced pair. Only the copy used for merging is treated this way.
    for (size_t at = strCopy.find("\r\r"); at != std::string::npos; at = strCopy.find("\r\r", at + 2))
      strCopy.replace(at, 2, "\r\n");
    for (size_t at = strCopy.find("\r\r"); at != std::string::npos; at = strCopy.find("\r\r", at)) strCopy.erase(at, 1);
    const size_t nul = strData.find('\0');
    if (nul != std::string::npos) strData.resize(nul);
    if (m_nMerge == 1) {
      // The file is read again because it may have changed while the request was under way;
      // merging into the text loaded by Start would lose those edits.
      m_strContent = ReadDisk(m_strPath);
      if (userdata::MergeLines(strCopy, m_strContent, m_pSelfStockDS->MergeAfterUp()))
        m_pSelfStockDS->MergeChanged() = true;
    } else {
      m_strContent = strData;
    }
    // A merge that changed the list gives a result the server does not have, so it is marked as
    // changed instead of synced. The flag belongs to the service and lasts until CompleteSyncTask
    // ends the run.
    const bool bMerged = m_pSelfStockDS->MergeChanged();
    m_pSelfStockDS->MarkChange(strGroup, bMerged ? 1 : 0, bMerged ? 0 : 1, strGroup + ".blk");
    if (qor::mobile::IDataService* pICloud = m_pSelfStockDS->CloudService()) {
      MLOG_INFO(0, "%s", kSetDownTimeLog);
      pICloud->SetOpt("SetDownTime", strGroup.c_str());
    }
    m_pSelfStockDS->SaveGroupFile(m_strPath, m_strContent);
    if (qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr)
      pInfo->NotifyMessage(100, "{\"DataType\":1}");
    // The merged list still has to reach the server. The task stays open and goes on as an upload,
    // so Complete is left to that path.
    if (m_nMerge == 1 && m_pSelfStockDS->MergeAfterUp() && !m_pSelfStockDS->AutoSync()) {
      m_strContent = ReadDisk(m_strPath);
      KeepContentMD5();
      PrepareUpload();
      return;
    }
  }
  SetItemText("LastSyncMD5", m_strMD5);
  if (qor::mobile::IAppInfo* pInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr)
    pInfo->NotifyMessage(100, "{\"DataType\":1}");
  Complete(0, kSyncDone);
}

// Packs the content where needed, then picks the way up by its final size: in the request, as a
// file, or not at all. Every refusal here completes with code 0, so it does not count as a
// failure.
void CSelfStockSyncTask::PrepareUpload() {
  if (m_strContent.size() < kZipThreshold) m_bZip = false;
  // Private files and the index are packed whatever their size or the zip setting; groups only
  // from 1024 bytes and with zipping on.
  if ((m_strContent.size() >= kZipThreshold && m_bZip) || m_nKind != Kind_Group) {
    m_bZip = true;
    std::string strPacked;
    if (userdata::PackZozData(m_strContent, strPacked)) {
      m_strContent = strPacked;
      // After this the content is never empty, so the empty test further down concerns only
      // unpacked content.
      m_strContent.push_back('\0');
    } else {
      m_bZip = false;
    }
  }
  // The count checked is that of zoz, whichever group or file this task carries.
  if (m_pSelfStockDS->CheckLimit("UPZXG", "zoz", m_pSelfStockDS->GroupItemCount("zoz")) != 0) {
    Complete(0, kOverLimit);
    return;
  }
  if (m_strContent.size() <= static_cast<size_t>(CSelfStockDS::kInlineLimit)) {
    // Sending nothing would blank the server's copy, so an empty upload needs the service's
    // explicit permission. Otherwise the group is only marked as synced.
    if (!m_strContent.empty() || m_pSelfStockDS->AllowUpEmpty()) {
      SendUp();
      return;
    }
    m_pSelfStockDS->MarkChange(m_szCurentGroup, 0, 1, m_strFileName);
    Complete(0, kEmptyGroup);
    return;
  }
  if (m_nKind != Kind_Group) {
    SendFileUp();
    return;
  }
  // Group text has no file route. In an automatic run the ExceedMax mark set here makes OnDownAns
  // refuse downloads from then on.
  if (m_pSelfStockDS->AutoSync()) {
    m_pSelfStockDS->MarkChange(m_szCurentGroup, 0, 1, m_strFileName);
    if (qor::mobile::ILocalCfg* pCfg = m_pSelfStockDS->CacheCfg())
      pCfg->SetInt("PriChange/Status/zoz_1", "ExceedMax", 1, -1, true);
  }
  Complete(0, kOverLimit);
}

// The first of two steps: the content goes into a temporary file and that file is uploaded.
// m_bFileUp then tells SendUp to send a reference in place of the data.
void CSelfStockSyncTask::SendFileUp() {
  qor::zediv::IJob* pIJob = m_pISession ? m_pISession->CreateJob("CTAJob_TFSUpLoadEx", 0, 5) : nullptr;
  if (!pIJob) {
    Complete(-1, kServiceBroken);
    return;
  }
  m_bFileUp = true;
  const std::string strLocal = std::string(m_pIAppCore->GetTmpPath()) + m_strFileName;
  std::error_code error;
  // Removing the old file first means that a failed write does not leave earlier content to be
  // uploaded in its place.
  std::filesystem::remove(strLocal, error);
  platform::FileIO::writeAtomically(strLocal, std::string_view(m_strContent), error);
  // SendUp builds the same text as the FID, and the two must stay identical. User u1 and group
  // PriGS.dat give memtrans|u1_PriGS.dat.dat.
  const std::string strRoute = "memtrans|" + m_pSelfStockDS->GetUserID() + "_" + m_szCurentGroup + ".dat";
  pIJob->Set("TFSParam", strRoute.c_str(), strLocal.c_str(), 0);
  MLOG_INFO(0, kFileUpLog, strRoute.c_str(), strLocal.c_str());
  const int nResult = m_pSelfStockDS->SendJob(pIJob, 0);
  pIJob->Release();
  if (nResult != 0) Complete(-1, kServiceBroken);
}

// Builds the upload request and sends it, either directly from PrepareUpload or after the file
// upload has been answered.
void CSelfStockSyncTask::SendUp() {
  const std::string strFunc = m_nKind == Kind_Group ? "ZOZ:UpSelfStock" : "ZOZ:UpPersonalized";
  std::vector<BYTE> buffer(kUploadBuffer, 0);
  CIXCommon ix(nullptr, nullptr);
  ix.CreateStructToNodeWrite(strFunc.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  ix.ModifyPkgOpt(0x200, 0);
  ix.InitBuffer();
  const int nQSID = m_pIAppCore ? m_pIAppCore->GetQSID() : 0;
  const std::string strUser = m_pSelfStockDS->GetUserID();
  ix.SetItemValue("QORID", strUser.c_str());
  ix.SetItemValue("GroupName", m_szCurentGroup.c_str());
  ix.SetItemValue("DeviceName", m_pIAppCore ? m_pIAppCore->GetDeviceName() : "");
  ix.SetItemLongValue("IFZip", m_bZip ? 1 : 0);
  std::string strMachineInfo;
  // nQSID is 0 without an application core, so a value of 16 also ensures that m_pIAppCore can be
  // used here. The machine information is kept in a variable so that the log line can mask it.
  if (!m_pSelfStockDS->OID().empty() && nQSID == 16) {
    qor::mobile::IAppInfo* pInfo = m_pIAppCore->GetAppInfo();
    strMachineInfo = pInfo && pInfo->GetMachineInfo() ? pInfo->GetMachineInfo() : "";
    ix.SetItemValue("OID", m_pSelfStockDS->OID().c_str());
    ix.SetItemValue("MachineInfo", strMachineInfo.c_str());
  }
  if (!m_pSelfStockDS->AppendParam().empty()) ix.SetItemValue("AppendParam", m_pSelfStockDS->AppendParam().c_str());
  // Other code reads both values back: OnDownAns takes the file name, and OnQueryVerAns prefers
  // this change time to the row's own.
  CJsonRef remark(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  jsonmember::Set(remark.get(), "FileName", CJsonVariant::NewString(m_strFileName.c_str()));
  const INT64 tChange = clibStrToInt64(ItemText("LastChangeTime", 32).c_str());
  jsonmember::Set(remark.get(), "LastChangeTime", CJsonVariant::NewString(LocalTimeText(tChange).c_str()));
  TClibStr strRemark;
  CJsonVariant::Render(remark.get(), TRUE, strRemark);
  ix.SetItemValue("Remark", strRemark.GetString());
  const bool bChanged = ItemInt("Change") != 0;
  // A changed group under QSID 55 goes up with an empty version and without the Change field; all
  // others send both.
  const bool bNoVersion = bChanged && nQSID == 55;
  ix.SetItemValue("Version", bNoVersion ? "" : ItemText("serverver", 64).c_str());
  if (!bNoVersion) ix.SetItemLongValue("Change", bChanged ? 1 : 0);
  const LPCSTR lpszDataField = m_nKind == Kind_Group ? "SelfStock" : "Personalized";
  bool bFits = true;
  if (m_bFileUp) {
    const std::string strFID = "memtrans|" + strUser + "_" + m_szCurentGroup + ".dat";
    bFits = ix.SetItemValue("FID", strFID.c_str());
  } else {
    bFits = ix.SetItemValue(lpszDataField, m_strContent.c_str());
  }
  // The closing marks need room as well, so content that just fits can still fail here.
  if (bFits) bFits = ix.AddEOL() && ix.SetEOR();
  // The request did not fit its buffer and nothing is sent. The group is marked as synced,
  // OutOffMax records the reason, and code 0 lets the queue go on.
  if (!bFits) {
    m_pSelfStockDS->MarkChange(m_szCurentGroup, 0, 1, m_strFileName);
    if (qor::mobile::ILocalCfg* pCfg = m_pSelfStockDS->CacheCfg())
      pCfg->SetInt("PriChange/Status/zoz_1", "OutOffMax", 1, -1, true);
    Complete(0, kOverLimit);
    return;
  }
  const std::string strBody(reinterpret_cast<LPCSTR>(ix.GetIXBuffer()), ix.GetIXSize());
  // Only the logged copy is masked; strBody goes out unchanged.
  MLOG_INFO(0, kUpLog, m_strFileName.c_str(), MaskedRequest(strBody, strMachineInfo).c_str());
  if (qor::mobile::IDataService* pICloud = m_pSelfStockDS->CloudService()) {
    MLOG_INFO(0, "%s", kSetDownTimeLog);
    pICloud->SetOpt("SetSyncDataKey", m_szCurentGroup.c_str(), 1);
  }
  if (!SendTQL(strFunc, strBody)) Complete(-1, kServiceBroken);
}

// Records the outcome of an upload. A refusal raises the failure count and leaves the stored
// version and the change mark as they were, so the group still counts as changed next time.
void CSelfStockSyncTask::OnUpAns(LPCSTR lpAnswer, int nLength) {
  const std::string strFunc = m_nKind == Kind_Group ? "ZOZ:UpSelfStock" : "ZOZ:UpPersonalized";
  const std::string strText = lpAnswer && nLength > 0 ? std::string(lpAnswer, static_cast<size_t>(nLength)) : "";
  MLOG_INFO(0, kUpAnsLog, m_strFileName.c_str(), strText.c_str());
  const userdata::ZozAnswer answer = userdata::ReadZozAnswer(strFunc, lpAnswer, nLength, "");
  std::string strGroup, strVersion;
  int nCode = 0;
  std::string strMessage = kSyncDone;
  if (answer.nReturnNo != 0) {
    const int nFails = ItemInt("SyncFailTimes") + 1;
    SetItemInt("SyncFailTimes", nFails);
    nCode = answer.nReturnNo;
    strMessage = answer.strMessage;
    MLOG_INFO(0, kUpFailTimes, nFails);
  } else {
    if (!answer.rows.empty()) {
      strVersion = answer.rows.front().strVersion;
      strGroup = answer.rows.front().strGroupName;
    }
    // An answer without rows stores an empty version, which Start later treats as different from
    // the server's.
    SetItemText("serverver", strVersion);
    // This hash was taken from the plain content before it was packed.
    SetItemText("LastSyncMD5", m_strMD5);
    m_pSelfStockDS->MarkChange(m_nKind == Kind_Group ? strGroup : m_strFileName, 0, 1, m_strFileName);
  }
  if (qor::mobile::IDataService* pICloud = m_pSelfStockDS->CloudService()) {
    MLOG_INFO(0, "%s", kSetDownTimeLog);
    // The cloud service is told after a refusal too; group and version are then empty.
    pICloud->SetOpt("PutSyncDataKey", strGroup.c_str(), 1, strVersion.c_str());
  }
  // This has to stay last, since the task may no longer exist when the call returns.
  Complete(nCode, strMessage);
}

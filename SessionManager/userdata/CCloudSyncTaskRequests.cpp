// The requests of the cloud sync task ("SHARE:clouddata", "PData.SynchCloud",
// "SHARE:queryclouddetail", "SHARE:deleteclouddata", "SHARE:querycloudver" and the file
// jobs) and the answer of the upload.

#include "appcore/IAppCore.h"
#include "appcore/IAppInfo.h"
#include "appcore/ILocalCfg.h"
#include "appcore/IMBClient.h"
#include "appcore/ISession.h"
#include "appcore/JsonMembers.h"
#include "appcore/XLog.h"
#include "clib/ClibDateTime.h"
#include "clib/ClibMD5.h"
#include "clib/ClibSafeFormat.h"
#include "clib/IXTrace.h"
#include "docs/CJson.h"
#include "ix/CIXCommon.h"
#include "userdata/BlockIndex.h"
#include "userdata/CCloudSvc.h"
#include "userdata/CCloudSyncTask.h"
#include "userdata/CloudAnswerReader.h"
#include "userdata/CloudTaskTexts.h"
#include "userdata/UserDataNames.h"
#include "zediv/IObject.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace cloudtasktext;

namespace {

// Fixed room for a complete packed request of each kind; the version query shares the smallest
// one. Only the upload carries content of open length, so SendCloudData handles a content that
// cannot be written separately.
constexpr DWORD kCloudUploadBuffer = 16384;
constexpr DWORD kCloudQueryBuffer = 16384;
constexpr DWORD kCloudDeleteBuffer = 8192;

// A field that cannot be written is reported and the request goes on.
void SetRequestField(CIXCommon& ix, LPCSTR lpszKey, const std::string& strValue) {
  if (!ix.SetItemValue(lpszKey, strValue.c_str())) IXVerifyFailed(__FILE__, __LINE__, lpszKey);
}

// An IX request named lpszName with field names carried, in a zeroed buffer of its size.
class CloudRequest {
 public:
  // Prepares the buffer for writing, so the fields can be set through ix() right away. ix_ writes
  // straight into buffer_, which must therefore keep its size and place until Finish has copied
  // the bytes.
  CloudRequest(LPCSTR lpszName, DWORD dwSize) : buffer_(dwSize, 0), ix_(nullptr, nullptr) {
    ix_.CreateStructToNodeWrite(lpszName, buffer_.data(), dwSize);
    ix_.ModifyPkgOpt(0x200, 0);
    ix_.InitBuffer();
  }
  CIXCommon& ix() { return ix_; }
  // The row ended and the request finished: the used bytes and their terminating zero.
  std::string Finish() {
    // Both end marks must be written before the size is read, or they would be missing from the
    // copy. Fields have to be set before this call.
    ix_.AddEOL();
    ix_.SetEOR();
    const BYTE* pBytes = ix_.GetIXBuffer();
    return pBytes ? std::string(reinterpret_cast<const char*>(pBytes), ix_.GetIXSize()) : std::string();
  }

 private:
  // Declared before ix_ so that it is constructed first and destroyed last: ix_ holds a pointer
  // into it for its whole life.
  std::vector<BYTE> buffer_;
  CIXCommon ix_;
};

// The request for the log: the terminal information holds the machine id and a phone number.
std::string MaskMachineInfo(std::string strText, const std::string& strMachineInfo) {
  // An empty search text would be found everywhere, so the request is returned unchanged when no
  // machine information was added.
  if (strMachineInfo.empty()) return strText;
  // The step of 3 passes over the "***" just written, so the search goes on behind it.
  for (size_t at = strText.find(strMachineInfo); at != std::string::npos; at = strText.find(strMachineInfo, at + 3))
    strText.replace(at, strMachineInfo.size(), "***");
  return strText;
}

// Cuts the body at its first zero byte for the log; a text without one is returned whole.
std::string RequestLogText(const std::string& strBody) { return strBody.substr(0, strBody.find('\0')); }

}  // namespace

// Tells which ids may use the cloud. Refused are "guest", ids starting with a capital "G" or "E",
// those containing the default user's name, and those starting with "NA:", which is what rfind at
// position 0 tests. Case counts: "Gina" is refused, "gina" is not.
bool CCloudSyncTask::IsValidCloudUser(const std::string& strUserID) {
  if (strUserID == "guest") return false;
  if (!strUserID.empty() && (strUserID[0] == 'G' || strUserID[0] == 'E')) return false;
  if (strUserID.find("QorAssistantDefaultCloudUser") != std::string::npos) return false;
  return strUserID.rfind("NA:", 0) != 0;
}

std::string CCloudSyncTask::UserID() const {
  if (!m_pDataSvc) return std::string();
  return m_pDataSvc->UserID();
}

// Returns the session with an added reference, which the caller must release; null needs no
// release.
qor::mobile::ISession* CCloudSyncTask::TakeSession() const {
  qor::mobile::ISession* pISession = m_pIMBClient ? m_pIMBClient->GetSession() : nullptr;
  if (pISession) pISession->AddRef();
  return pISession;
}

// Common check before a request is built; strUser receives the id to send. After true, m_pDataSvc
// and m_pIMBClient are known to be set, which the callers rely on. The session is only probed and
// released again, so SendRequest takes it anew and can still fail if it has gone meanwhile.
bool CCloudSyncTask::ReadyToSend(std::string& strUser, bool bCloudUserOnly) const {
  if (!m_pIMBClient || !m_pDataSvc) return false;
  strUser = UserID();
  if (bCloudUserOnly && !IsValidCloudUser(strUser)) return false;
  qor::mobile::ISession* pISession = TakeSession();
  if (!pISession) return false;
  pISession->Release();
  return true;
}

// Wraps the body in a job that carries the task's id and passes it to the data service, where 0
// means accepted. True says only that the job was handed over; the result comes later through the
// matching answer method. Job and session are released on each path that obtained them.
bool CCloudSyncTask::SendRequest(LPCSTR lpszName, const std::string& strBody) {
  qor::mobile::ISession* pISession = TakeSession();
  if (!pISession) return false;
  qor::zediv::IJob* pIJob = pISession->CreateJob("CTAJob_InetTQL", m_nTaskID, 5);
  bool bSent = false;
  if (pIJob) {
    pIJob->Set("Name", lpszName);
    // Passed with its length, because a packed request contains a terminating zero and may not be
    // treated as plain text.
    pIJob->Set("Body", static_cast<LPCVOID>(strBody.data()), static_cast<int>(strBody.size()));
    bSent = m_pDataSvc->SendJob(pIJob, m_nTaskID) == 0;
    pIJob->Release();
  }
  pISession->Release();
  return bSent;
}

// Same course and ownership as SendRequest, but the job gets a remote name and a local path
// instead of a body.
bool CCloudSyncTask::SendFileJob(LPCSTR lpszClassName, const std::string& strRemote, const std::string& strLocal) {
  qor::mobile::ISession* pISession = TakeSession();
  if (!pISession) return false;
  qor::zediv::IJob* pIJob = pISession->CreateJob(lpszClassName, m_nTaskID, 5);
  bool bSent = false;
  if (pIJob) {
    pIJob->Set("TFSParam", strRemote.c_str(), strLocal.c_str(), 0);
    bSent = m_pDataSvc->SendJob(pIJob, m_nTaskID) == 0;
    pIJob->Release();
  }
  pISession->Release();
  return bSent;
}

// Writes the file list and the change time into the task's own content object and returns it as
// text. The status stores the time as a number, while the content carries it as date text, which
// is the form HandleDetailRow turns back into a time on download. A missing time counts as 0.
std::string CCloudSyncTask::ContentText() {
  CJsonVariant* pContent = Content();
  CJsonVariant::SetItem(pContent, "Files", m_jsonFileIDs.get());
  char szTime[32] = {};
  clibTimeToText(static_cast<time_t>(std::atoll(ItemText("LastChangeTime", 32).c_str())), szTime, sizeof szTime);
  jsonmember::Set(pContent, "LastChangeTime", CJsonVariant::NewString(szTime));
  return CJsonVariant::ToText(pContent).GetString();
}

// Adds the two fields only when an OID exists and the QSID is 16. The machine information is also
// handed back, so the caller can mask it in the log; otherwise strMachineInfo stays as the caller
// passed it.
void CCloudSyncTask::AddMachineInfo(CIXCommon& ix, std::string& strMachineInfo) {
  const std::string strOID = m_pDataSvc->OID();
  if (strOID.empty() || !m_pIAppCore || m_pIAppCore->GetQSID() != 16) return;
  qor::mobile::IAppInfo* pInfo = m_pIAppCore->GetAppInfo();
  const LPCSTR lpszMachine = pInfo ? pInfo->GetMachineInfo() : nullptr;
  strMachineInfo = lpszMachine ? lpszMachine : "";
  SetRequestField(ix, "OID", strOID);
  SetRequestField(ix, "MachineInfo", strMachineInfo);
}

// Packs the item and uploads it; OnCloudDataAns takes the answer. Returns 0 once the job was
// accepted and 1 if nothing was sent.
int CCloudSyncTask::SendCloudData() {
  std::string strUser;
  if (!ReadyToSend(strUser)) return 1;
  const int nQSID = m_pIAppCore ? m_pIAppCore->GetQSID() : 0;
  CloudRequest request("SHARE:clouddata", kCloudUploadBuffer);
  CIXCommon& ix = request.ix();
  SetRequestField(ix, "DataType", std::to_string(ParamInt("DataType")));
  SetRequestField(ix, "Title", Param("Title"));
  SetRequestField(ix, "Explain", Param("Explain"));
  SetRequestField(ix, "DetailType", Param("DetailType"));
  const std::string strRange = Param("UseRange");
  SetRequestField(ix, "Application", strRange.empty() ? "0" : strRange);
  SetRequestField(ix, "QORID", strUser);
  SetRequestField(ix, "PrivateFlag", std::to_string(ParamInt("PrivateFlag")));
  SetRequestField(ix, "StorageType", std::to_string(ParamInt("StorageType")));
  SetRequestField(ix, "DataID", Param("DataID"));
  // With QSID 1 the last title of a complete upload carries "End" in "Application", set after the
  // ordinary range so that it is the later value.
  if (nQSID == 1 && Param("Title") == m_pDataSvc->UpAllLastTitle()) SetRequestField(ix, "Application", "End");
  std::string strMachineInfo;
  AddMachineInfo(ix, strMachineInfo);
  const std::string strAppend = m_pDataSvc->AppendParam();
  if (!strAppend.empty()) SetRequestField(ix, "AppendParam", strAppend);
  const bool bChanged = ItemInt("Change") != 0;
  // For QSID 55 a changed item goes out with an empty version and without the "Change" field; in
  // the other cases both the stored version and the change mark are sent.
  if (bChanged && nQSID == 55) {
    SetRequestField(ix, "Version", "");
  } else {
    SetRequestField(ix, "Version", ItemText("serverver", 64));
    SetRequestField(ix, "Change", bChanged ? "1" : "0");
  }
  SetRequestField(ix, "FroceUpAll", ParamBool("FroceUpAll") ? "1" : "0");
  const std::string strContent = ContentText();
  // Tested directly instead of through SetRequestField, because an upload without its content must
  // not go out. The task is refused and finished here, as no answer will arrive to finish it.
  if (!ix.SetItemValue("Content", strContent.c_str())) {
    m_pDataSvc->SetOpt("PutSyncDataKey", Param("Title").c_str(), m_nDataType, m_strDataID.c_str());
    RefuseForSize(strContent, Param("FileName"));
    m_bFinish = true;
    return 1;
  }
  const std::string strBody = request.Finish();
  MLOG_NOTICE(0, kUploadReq, "SHARE:clouddata", MaskMachineInfo(RequestLogText(strBody), strMachineInfo).c_str());
  // Issued before sending, so that it is in place when the answer arrives and OnCloudDataAns
  // issues the matching "PutSyncDataKey".
  m_pDataSvc->SetOpt("SetSyncDataKey", Param("Title").c_str(), m_nDataType);
  return SendRequest("SHARE:clouddata", strBody) ? 0 : 1;
}

// The incremental form of the upload, answered in OnIncSyncAns. The item travels as a JSON array
// with one object, not as a packed request, so none of the fixed buffers applies.
int CCloudSyncTask::SendIncSync() {
  std::string strUser;
  if (!ReadyToSend(strUser)) return 1;
  if (userdata::EqualsNoCase(Param("Title"), "zoz") && m_nDataType != 1) {
    MLOG_ERR(0, kIncWrongType, ParamText().c_str());
    // The correction goes into the member and so outlasts the request: KeepIncrementalAnswer later
    // uses it to read the content directly instead of looking for "Data".
    m_nDataType = 1;
  }
  const int nQSID = m_pIAppCore ? m_pIAppCore->GetQSID() : 0;
  CJsonRef item(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  const auto text = [&item](LPCSTR lpszKey, const std::string& strValue) {
    jsonmember::Set(item.get(), lpszKey, CJsonVariant::NewString(strValue.c_str()));
  };
  jsonmember::Set(item.get(), "DataType", CJsonVariant::NewInteger(m_nDataType));
  text("Title", Param("Title"));
  text("Explain", Param("Explain"));
  text("DetailType", Param("DetailType"));
  const std::string strRange = Param("UseRange");
  text("Application", strRange.empty() ? "0" : strRange);
  text("QORID", strUser);
  text("PrivateFlag", Param("PrivateFlag"));
  text("Password", "");
  text("Nick", "");
  text("DataID", Param("DataID"));
  text("OpFlag", "1");
  jsonmember::Set(item.get(), "QSID", CJsonVariant::NewInteger(nQSID));
  text("PhoneNum", "");
  text("StorageType", Param("StorageType"));
  std::string strMachineInfo;
  const std::string strOID = m_pDataSvc->OID();
  // A QSID of 16 implies that m_pIAppCore is set, since it is 0 without one; the call below needs
  // no further test.
  if (!strOID.empty() && nQSID == 16) {
    qor::mobile::IAppInfo* pInfo = m_pIAppCore->GetAppInfo();
    const LPCSTR lpszMachine = pInfo ? pInfo->GetMachineInfo() : nullptr;
    strMachineInfo = lpszMachine ? lpszMachine : "";
    text("OID", strOID);
    text("MachineInfo", strMachineInfo);
  }
  // Only an explicitly set user id; the client's own is in "QORID".
  text("CustID", m_pDataSvc->UserIDOption());
  text("CustName", "");
  text("GroupName", Param("Title"));
  const LPCSTR lpszDevice = m_pIAppCore ? m_pIAppCore->GetDeviceName() : nullptr;
  text("DeviceName", lpszDevice ? lpszDevice : "");
  const std::string strAppend = m_pDataSvc->AppendParam();
  if (!strAppend.empty()) text("AppendParam", strAppend);
  // When everything is uploaded, the version is sent empty instead of the stored one.
  text("Version", ParamBool("CallUpAllData") ? std::string() : ItemText("serverver", 64));
  jsonmember::Set(item.get(), "Change", CJsonVariant::NewBool(ItemInt("Change") != 0 ? TRUE : FALSE));
  text("Content", ContentText());
  text("AddType", ParamBool("frontAdd") ? "true" : "false");
  CJsonRef body(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  CJsonVariant::AddChild(body.get(), item.get());
  const std::string strBody = CJsonVariant::ToText(body.get()).GetString();
  // Only the logged copy is masked; the request below carries the original text.
  MLOG_INFO(0, kIncReq, "PData.SynchCloud", MaskMachineInfo(strBody, strMachineInfo).c_str());
  m_pDataSvc->SetOpt("SetSyncDataKey", Param("Title").c_str(), m_nDataType);
  return SendRequest("PData.SynchCloud", strBody) ? 0 : 1;
}

// Asks for one item by data id (task type 1 or bByDataID, "QueryType" 0) or for whole data types
// together with the versions held locally (task type 2, "QueryType" 1). OnQueryCloudDetailAns
// handles both answers.
int CCloudSyncTask::SendQueryCloudDetail(bool bByDataID) {
  std::string strUser;
  if (!ReadyToSend(strUser)) return 1;
  CloudRequest request("SHARE:queryclouddetail", kCloudQueryBuffer);
  CIXCommon& ix = request.ix();
  SetRequestField(ix, "QORID", strUser);
  const std::string strAppend = m_pDataSvc->AppendParam();
  if (!strAppend.empty()) SetRequestField(ix, "AppendParam", strAppend);
  if (m_nTaskType == 1 || bByDataID) {
    SetRequestField(ix, "DataID", Param("DataID"));
    SetRequestField(ix, "QueryType", "0");
    SetRequestField(ix, "DataType", std::to_string(ParamInt("DataType")));
  } else if (m_nTaskType == 2) {
    SetRequestField(ix, "DataType", Param("DataTypes"));
    SetRequestField(ix, "QueryType", "1");
    // The other fields may be missing with just a report, but a query without its list of versions
    // is given up before anything is sent.
    if (!ix.SetItemValue("Condition", Param("DataVers").c_str())) return 1;
  }
  const std::string strBody = request.Finish();
  MLOG_NOTICE(0, kDownloadReq, "SHARE:queryclouddetail", RequestLogText(strBody).c_str());
  return SendRequest("SHARE:queryclouddetail", strBody) ? 0 : 1;
}

int CCloudSyncTask::SendDeleteCloudData() {
  std::string strUser;
  if (!ReadyToSend(strUser)) return 1;
  CloudRequest request("SHARE:deleteclouddata", kCloudDeleteBuffer);
  CIXCommon& ix = request.ix();
  SetRequestField(ix, "DataID", Param("DataID"));
  SetRequestField(ix, "QORID", strUser);
  const std::string strAppend = m_pDataSvc->AppendParam();
  if (!strAppend.empty()) SetRequestField(ix, "AppendParam", strAppend);
  const std::string strBody = request.Finish();
  MLOG_NOTICE(0, kDeleteReq, "SHARE:deleteclouddata", RequestLogText(strBody).c_str());
  return SendRequest("SHARE:deleteclouddata", strBody) ? 0 : 1;
}

// Passes false, so ids that IsValidCloudUser refuses may still ask for a version. The upload or
// download that OnQueryCloudVerAns starts afterwards applies the full check again.
int CCloudSyncTask::SendQueryCloudVer() {
  std::string strUser;
  if (!ReadyToSend(strUser, false)) return 1;
  CloudRequest request("SHARE:querycloudver", kCloudDeleteBuffer);
  CIXCommon& ix = request.ix();
  SetRequestField(ix, "QORID", strUser);
  SetRequestField(ix, "DataID", Param("DataID"));
  SetRequestField(ix, "Title", Param("Title"));
  SetRequestField(ix, "DataType", std::to_string(ParamInt("DataType")));
  const std::string strBody = request.Finish();
  MLOG_NOTICE(0, kQueryVerReq, "SHARE:querycloudver", RequestLogText(strBody).c_str());
  return SendRequest("SHARE:querycloudver", strBody) ? 0 : 1;
}

// Shared by both upload answers for a non-zero return number. The message is kept as the last
// upload error before the failure is counted for this task.
void CCloudSyncTask::CountFailure(const std::string& strMessage) {
  m_pDataSvc->SetUpAllError(strMessage);
  // The item stays changed: the timer retries it until its failures reach the limit.
  m_pDataSvc->CountUploadFailure(*this, strMessage.c_str());
}

// Closes a normal upload. Success stores the data id, version and sum before the item is marked
// synchronised; a failure notifies the listeners and is counted. Both end the task.
int CCloudSyncTask::OnCloudDataAns(LPCSTR lpText, int nLength) {
  const std::string strText = lpText && nLength > 0 ? std::string(lpText, static_cast<size_t>(nLength)) : "";
  MLOG_NOTICE(0, kUploadAns, "SHARE:clouddata", RequestLogText(strText).c_str());
  const userdata::CloudDetailAnswer answer = userdata::ReadCloudAnswer("SHARE:clouddata", lpText, nLength, false, 1);
  if (answer.nReturnNo != 0) {
    char szResult[160] = {};
    clibSafeFormat(szResult, sizeof szResult, "%s(%d)", answer.strMessage.c_str(), answer.nReturnNo);
    m_strResult = szResult;
    MLOG_WARN(0, kSyncFail, ParamText().c_str(), answer.strMessage.c_str());
    CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
    m_pDataSvc->AsyncNotify(content.get(), m_pDataSvc->GetServiceName(), "", answer.nReturnNo,
                            answer.strMessage.c_str(), true);
    CountFailure(answer.strMessage);
  } else {
    const userdata::CloudDetailRow row = answer.rows.empty() ? userdata::CloudDetailRow() : answer.rows.front();
    m_strDataID = row.strDataID;
    SetItemText("DataID", m_strDataID);
    // The version may arrive in either of two fields; strVerson goes first and strVersion fills in
    // when it is empty, so "" and "7" store "7".
    SetItemText("serverver", row.strVerson.empty() ? row.strVersion : row.strVerson);
    SetItemText("LastSyncMD5", m_szMD5);
    m_pDataSvc->SetPriInfo(m_strSyncKey, 0, 1, Param("FileName"));
    if (m_pIAppCore && m_pIAppCore->GetQSID() == 1) KeepDataIDInGroupList();
  }
  m_pDataSvc->SetOpt("PutSyncDataKey", Param("Title").c_str(), m_nDataType, m_strDataID.c_str());
  m_bFinish = true;
  return 0;
}

// The group list carries each group's cloud id; written through the watch-list store so its
// cached copy keeps it.
void CCloudSyncTask::KeepDataIDInGroupList() {
  const std::string strPath = UserFile("blockset.cfg");
  std::string strIndex;
  m_pDataSvc->LoadBlockFile(strPath, strIndex);
  for (size_t i = 0; i < userdata::BlockRecordCount(strIndex); ++i) {
    // Codes are compared without regard to case, and only the first matching record receives the
    // id. It is written into a fixed field of the record, so the records behind it keep their
    // place.
    if (!userdata::EqualsNoCase(userdata::BlockRecordCode(strIndex, i), m_strTitle)) continue;
    userdata::SetBlockRecordText(strIndex, i, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField, m_strDataID);
    m_pDataSvc->SaveBlockFile(strPath, strIndex);
    break;
  }
  // The id changes the bytes of the list, so its sum is taken afterwards and stored as the list's
  // last synchronised one; the old sum would no longer match the file. If no record matched, the
  // sum of the unchanged list is stored.
  char szMD5[33] = {};
  clibMD5ToHex(strIndex.data(), static_cast<int>(strIndex.size()), szMD5);
  if (qor::mobile::ILocalCfg* pCfg = m_pDataSvc->CacheCfg())
    pCfg->SetString("PriChange/Status/blockset.cfg_2", "LastSyncMD5", szMD5, -1, true);
  m_pDataSvc->MarkDownTime(m_strSyncKey);
}

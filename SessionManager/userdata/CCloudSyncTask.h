#pragma once
// One unit of cloud sync work: uploads one item (an indicator, the group list, one group or
// the watch list), downloads the user's cloud data, queries one item or deletes one. It is
// built from a JSON run-parameter text, checks the limits and prepares what it sends when it
// is set up, then sends one request job at a time with its id as the job data; the service
// hands every answer back and reports and deletes the task once it is finished.
//
// Names that come from the server or from a push become file names only when they are plain
// names (userdata::IsSafeFileName); every path stays below the user folder.
//
// A task is used by one thread at a time (the service's); it owns nothing shared.

#include "docs/CJsonRef.h"
#include "userdata/ICloudTask.h"

#include <set>
#include <string>
#include <vector>

class CCloudSvc;
class CIXCommon;
namespace qor::mobile {
class IAppCore;
class IMBClient;
class ISession;
}  // namespace qor::mobile

namespace userdata {
struct CloudDetailRow;
struct CloudDetailAnswer;
}  // namespace userdata

class CCloudSyncTask : public userdata::ICloudTask {
 public:
  static constexpr size_t kMaxInline = 6144;
  static constexpr size_t kPackFrom = 1024;

  CCloudSyncTask(CCloudSvc* pDataSvc, qor::mobile::IMBClient* pIMBClient, qor::mobile::IAppCore* pIAppCore,
                 INT64 nTaskID);
  ~CCloudSyncTask() override;
  CCloudSyncTask(const CCloudSyncTask&) = delete;
  CCloudSyncTask& operator=(const CCloudSyncTask&) = delete;

  int SetTaskInfo(const std::string& strParam, int nTaskType, bool bIncSync) override;
  int Run() override;
  void OnAnswer(userdata::CloudAnswer kind, LPCVOID pBody, int nLength) override;
  bool Finished() const override { return m_bFinish; }
  int TaskType() const override { return m_nTaskType; }
  int DataType() const override { return m_nDataType; }
  std::string Title() const override { return m_strTitle; }
  std::string DataID() const override { return m_strDataID; }
  std::string FileName() const override { return Param("FileName"); }
  std::string SyncKey() const override { return m_strSyncKey; }
  std::string StatusPath() const override { return m_strStatusPath; }
  std::string ParamText() const override;
  std::string ResultText() const override { return m_strResult; }
  std::string SuccessText() const override { return GetSuccessText(-1); }

  // Sends the next file of the item, else decides by time between uploading and querying.
  int UploadData();
  // "<data type title>[<Title>]同步成功"; -1 is the task's own data type.
  std::string GetSuccessText(int nDataType) const;
  INT64 TaskID() const { return m_nTaskID; }
  int FileIndex() const { return m_nFileIndex; }

  // ---- Content builders: 0 when the run parameters hold the upload content, 1 refused ----
  int BuildIndicatorData(const std::string& strParam);
  int BuildBlockGroupData();
  int BuildBlockGroupIncData();
  int BuildBlockData();
  int BuildBlockIncData();

  // ---- Requests: 0 when a job was sent ----
  int SendCloudData();
  int SendIncSync();
  int SendQueryCloudDetail(bool bByDataID);
  int SendDeleteCloudData();
  int SendQueryCloudVer();
  int SendTFSDownload();
  static bool IsValidCloudUser(const std::string& strUserID);

  // ---- Answers ----
  int OnCloudDataAns(LPCSTR lpText, int nLength);
  int OnQueryCloudDetailAns(LPCSTR lpText, int nLength);
  int OnQueryCloudVerAns(LPCSTR lpText, int nLength);
  int OnIncSyncAns(LPCSTR lpText, int nLength);
  int OnDeleteCloudDataAns();
  int OnTFSDownloadAns();
  void CleanUpCloudData(const userdata::CloudDetailAnswer& answer, bool bKeepStatus);
  void CheckGroupStatus(bool bFirstRun, int nForceDownAll, const std::set<std::string>& setKeys);

  // The run parameters (for tests and the service's reports).
  CJsonVariant* DataInfo() const { return m_jsonDataInfo.get(); }

 private:
  // Run parameters: a missing key reads as an empty text, 0 or false.
  std::string Param(LPCSTR lpszKey) const;
  int ParamInt(LPCSTR lpszKey) const;
  bool ParamBool(LPCSTR lpszKey) const;
  bool HasParam(LPCSTR lpszKey) const;
  void SetParam(LPCSTR lpszKey, const std::string& strValue);
  void SetParamInt(LPCSTR lpszKey, int nValue);
  CJsonVariant* Content();
  void SetContent(LPCSTR lpszKey, CJsonVariant* pValue);
  // The item status in datacache.json, section m_strStatusPath.
  std::string ItemText(LPCSTR lpszKey, size_t nRoom) const;
  int ItemInt(LPCSTR lpszKey) const;
  void SetItemText(LPCSTR lpszKey, const std::string& strValue);
  void SetItemInt(LPCSTR lpszKey, int nValue);
  void SetKey(const std::string& strTitle, int nDataType);

  int CheckSyncLimit();
  int CheckBlockGroupLimit();
  int CheckBlockItemLimit();
  void PrepareDownload();
  void DriveSelfStockDownload(int nForceDownAll);
  int PrepareDelete();
  void KeepMD5(const std::string& strBytes);
  // Logs the refusal and, with automatic sync, marks the item too large and synchronised.
  int RefuseForSize(const std::string& strText, const std::string& strFileName);
  // The finished difference object as its "Data": packed above 1024, refused above 6144.
  int PutDifference(const std::string& strSort, const std::string& strAdd, const std::string& strDel, bool bFrontAdded);
  std::string UserRoot() const;
  std::string UserFile(const std::string& strName) const;
  std::string LastSyncFile(const std::string& strName) const;
  std::string ReadUserFile(const std::string& strName) const;

  std::string UserID() const;
  qor::mobile::ISession* TakeSession() const;
  // A client, a session and (unless told otherwise) a user who may use the cloud.
  bool ReadyToSend(std::string& strUser, bool bCloudUserOnly = true) const;
  // Creates, fills and sends one named request; false when no job could be sent.
  bool SendRequest(LPCSTR lpszName, const std::string& strBody);
  bool SendFileJob(LPCSTR lpszClassName, const std::string& strRemote, const std::string& strLocal);
  // "Content" completed with "Files" and "LastChangeTime", as JSON text.
  std::string ContentText();
  void AddMachineInfo(CIXCommon& ix, std::string& strMachineInfo);
  // A follow-up request that could not leave ends the task with a failure.
  void FailUnsent(int nResult);
  void CountFailure(const std::string& strMessage);
  void KeepDataIDInGroupList();

  // One row of the download answer. The per-type steps answer whether the item should be
  // uploaded again; strMD5 receives the MD5 of the bytes they wrote.
  void HandleDetailRow(const userdata::CloudDetailRow& row, int nForceDownAll, bool bFirstRun, int nRows);
  bool MergeBlock(const userdata::CloudDetailRow& row, const std::string& strData, int nForceDownAll, bool bFirstRun,
                  std::string& strMD5, const std::string& strFileName, INT64 nCloudTime);
  bool MergeBlockGroups(const std::string& strData, int nForceDownAll, bool bFirstRun, std::string& strMD5,
                        INT64 nCloudTime, const std::string& strVersion);
  // bNotify is cleared when the local indicator is newer and kept.
  bool HandleIndicator(const userdata::CloudDetailRow& row, const std::string& strData, CJsonVariant* pItem,
                       bool& bNotify, INT64 nCloudTime, std::string& strItemTitle);
  // The files, the "LastSync" copy and the status after an accepted incremental upload.
  void KeepIncrementalAnswer(const userdata::CloudDetailRow& row, int nRows);

  CJsonRef m_jsonDataInfo;
  CJsonRef m_jsonFiles;
  int m_nFileIndex = 0;
  CJsonRef m_jsonFileIDs;
  CCloudSvc* m_pDataSvc = nullptr;
  std::string m_strDataID;
  int m_nTaskType = 0;
  int m_nDataType = 0;
  qor::mobile::IMBClient* m_pIMBClient = nullptr;
  qor::mobile::IAppCore* m_pIAppCore = nullptr;
  INT64 m_nTaskID = 0;
  bool m_bFinish = false;
  std::string m_strResult;
  std::string m_szMD5;
  std::string m_strTitle;
  std::string m_strStatusPath;
  std::string m_strSyncKey;
  bool m_bIncSync = false;
  bool m_bForceUpAll = false;
};

#pragma once
// What the cloud service needs of one queued sync task: its run parameters, a start that
// sends the first job, the answers of its jobs and the facts the service reports when the
// task ends. The service owns every task it queues and calls it from one event at a time.

#include "clib/ClibTypes.h"

#include <string>

namespace userdata {

// The answers the service tells apart, by job class first and then by function name.
enum class CloudAnswer {
  kNone,
  kFileUpload,  // class "CTAJob_TFSUpLoadEx"
  kFileDownload,  // class "CTAJob_TFSDownLoadEx"
  kCloudData,  // "SHARE:clouddata"
  kQueryDetail,  // "SHARE:queryclouddetail"
  kDelete,  // "SHARE:deleteclouddata"
  kQueryVersion,  // "SHARE:querycloudver"
  kIncremental,  // "PData.SynchCloud"
};

CloudAnswer ClassifyCloudAnswer(LPCSTR lpszClassName, LPCSTR lpszFuncName);

class ICloudTask {
 public:
  virtual ~ICloudTask() = default;
  // 0 when the run parameters (a JSON text) are accepted for the task type.
  virtual int SetTaskInfo(const std::string& strParam, int nTaskType, bool bInner) = 0;
  // 0 when a job was sent with the task's id as its job data.
  virtual int Run() = 0;
  virtual void OnAnswer(CloudAnswer kind, LPCVOID pBody, int nLength) = 0;
  virtual bool Finished() const = 0;

  virtual int TaskType() const = 0;
  virtual int DataType() const = 0;
  // The run parameters' "Title", "DataID" and "FileName".
  virtual std::string Title() const = 0;
  virtual std::string DataID() const = 0;
  virtual std::string FileName() const = 0;
  virtual std::string SyncKey() const = 0;
  // The section of datacache.json that holds the item's status.
  virtual std::string StatusPath() const = 0;
  virtual std::string ParamText() const = 0;
  // The failure text of the finished task; empty when it succeeded.
  virtual std::string ResultText() const = 0;
  virtual std::string SuccessText() const = 0;
};

}  // namespace userdata

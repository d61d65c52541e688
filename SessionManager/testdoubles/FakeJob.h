#pragma once
// A job double: the options of an engine job kept in plain members, a reference count, and
// every option call recorded, so tests can see what the code under test set and read.

#include "appcore/EngineObject.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qor::mobile::test {

class FakeJob : public qor::zediv::IJob {
 public:
  FakeJob(std::string className, INT64 nJobData, int nJobType);
  ~FakeJob() override;

  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;
  // A job sent straight to the engine, as a service does with a job it took over.
  void Execute() override { ++executions; }

  int RefCount() const { return refs_.load(); }
  // Jobs alive right now, over every test of the process.
  static int LiveCount();

  std::string className;
  std::string name;
  std::string body;
  std::string pushBody;
  std::string errInfo;
  std::string jobDataString;
  INT64 jobData = 0;
  int jobType = 0;
  int reqNo = 0;
  int target = 0;
  int errType = 0;
  int errCode = 0;
  int pushType = 0;
  int cmdNo = 0;
  int useBridge = 0;
  std::string option;
  // "TFSParam": the remote and local paths, and the overwrite flag of uploads (-1: none).
  std::string tfsRemote;
  std::string tfsLocal;
  int tfsCover = -1;
  int rateControl = 0;
  int tfsParamFlag = 0;
  std::vector<std::string> sets;  // option names given to _set, in order
  std::vector<std::string> gets;  // option names given to _get, in order
  std::atomic<int> executions{0};

 private:
  std::atomic<int> refs_{1};
  std::mutex mutex_;
};

}  // namespace qor::mobile::test

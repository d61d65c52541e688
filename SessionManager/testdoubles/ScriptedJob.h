#pragma once
// A job of the scripted engine: its options kept in plain members (read and written with the
// engine's option conventions, zediv/IObject.h), a reference count, and Execute handing it to
// the engine's worker. Unknown option names answer -1, as the engine's do.

#include "zediv/IObject.h"

#include <atomic>
#include <mutex>
#include <string>

namespace qor::mobile::test {

class ScriptedEngine;
class ScriptedJobQueue;

class ScriptedJob : public qor::zediv::IJob {
 public:
  ScriptedJob(ScriptedEngine* pEngine, qor::zediv::IClient* pClient, std::string strClass, int nJobType, INT64 nJobData,
              ScriptedJobQueue* pQueue);
  ~ScriptedJob() override;

  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;
  void Execute() override;
  void Cancel() override {}

  void AddRef() { m_nRefs.fetch_add(1); }
  int RefCount() const { return m_nRefs.load(); }
  // Jobs alive right now, over the whole process.
  static int LiveCount();

  const std::string& ClassName() const { return m_strClass; }
  qor::zediv::IClient* Client() const { return m_pClient; }
  ScriptedJobQueue* Queue() const { return m_pQueue; }
  std::string Name();
  std::string Body();
  void SetResult(int nErrType, int nErrCode, const std::string& strErrInfo, const std::string& strBody);
  void SetPush(int nPushType, const std::string& strBody);

 private:
  ScriptedEngine* m_pEngine;
  qor::zediv::IClient* m_pClient;  // with a reference
  std::string m_strClass;
  ScriptedJobQueue* m_pQueue;
  std::atomic<int> m_nRefs{1};
  // Numbers are read without the lock: the engine's callback reads several per job.
  std::atomic<int> m_nJobType;
  std::atomic<INT64> m_nJobData;
  std::atomic<int> m_nTimeout{0};
  std::atomic<int> m_nCmdNo{0};
  std::atomic<int> m_nReqNo{0};
  std::atomic<int> m_nTarget{0};
  std::atomic<int> m_nErrType{0};
  std::atomic<int> m_nErrCode{0};
  std::atomic<int> m_nPushType{0};
  std::mutex m_lock;  // the texts
  std::string m_strName;
  std::string m_strBody;
  std::string m_strAnswer;  // the answer's body, once finished
  bool m_bFinished = false;
  std::string m_strErrInfo;
  std::string m_strPushBody;
  std::string m_strDataString;
};

}  // namespace qor::mobile::test

/*
 * Carries one unit of work for the scripted engine: options are set by name, Execute hands the job
 * over, SetResult or SetPush stores the outcome, and the same named options read it back. The job
 * starts with one reference and deletes itself when the last one is released; until then it holds
 * a reference on its client and on its queue. Numbers are atomics used without a lock, while the
 * texts share m_lock. Values travel in a va_list, so the caller's argument types must match the
 * option name exactly.
 */
#include "testdoubles/ScriptedJob.h"

#include "testdoubles/ScriptedClient.h"
#include "testdoubles/ScriptedEngine.h"

#include <cstring>
#include <utility>

namespace qor::mobile::test {

namespace {

std::atomic<int> g_nLiveScriptedJobs{0};

bool IsOption(LPCSTR lpszName, const char* lpszOption) { return lpszName && std::strcmp(lpszName, lpszOption) == 0; }

void CopyScriptedText(const std::string& strText, va_list args) {
  LPSTR lpBuffer = va_arg(args, LPSTR);
  const int nSize = va_arg(args, int);
  qor::CopyOptionText(strText.c_str(), lpBuffer, nSize);
}

// Gives out a pointer into the job's own string, not a copy, so it holds only while the job lives
// and that string is left unchanged. Either out pointer may be null.
void CopyScriptedBytes(const std::string& strBytes, va_list args) {
  auto** ppData = va_arg(args, const void**);
  int* pnLength = va_arg(args, int*);
  if (ppData) *ppData = strBytes.data();
  if (pnLength) *pnLength = static_cast<int>(strBytes.size());
}

std::string TakeScriptedBytes(va_list args) {
  const void* pData = va_arg(args, const void*);
  const int nLength = va_arg(args, int);
  // The length decides, not a terminator, so zero bytes inside the data are kept. A null pointer
  // or a length of zero or less gives an empty string.
  return pData && nLength > 0 ? std::string(static_cast<const char*>(pData), static_cast<size_t>(nLength))
                              : std::string();
}

}  // namespace

ScriptedJob::ScriptedJob(ScriptedEngine* pEngine, qor::zediv::IClient* pClient, std::string strClass, int nJobType,
                         INT64 nJobData, ScriptedJobQueue* pQueue)
    : m_pEngine(pEngine), m_pClient(pClient), m_strClass(std::move(strClass)), m_pQueue(pQueue), m_nJobType(nJobType),
      m_nJobData(nJobData) {
  // Only the engine's own clients are counted here.
  auto* pScripted = dynamic_cast<ScriptedClient*>(m_pClient);
  // A client of another class fails the cast and leaves null here, which the "Client" option then
  // reports.
  m_pClient = pScripted;
  if (pScripted) pScripted->AddRef();
  if (m_pQueue) m_pQueue->AddRef();
  ++g_nLiveScriptedJobs;
}

ScriptedJob::~ScriptedJob() {
  if (m_pClient) m_pClient->Release();
  if (m_pQueue) m_pQueue->Release();
  --g_nLiveScriptedJobs;
}

int ScriptedJob::LiveCount() { return g_nLiveScriptedJobs.load(); }

void ScriptedJob::_release() {
  // fetch_sub returns the count before the subtraction, so 1 means this call gave up the last
  // reference.
  if (m_nRefs.fetch_sub(1) == 1) delete this;
}

void ScriptedJob::Execute() { m_pEngine->Submit(this); }

int ScriptedJob::_set(LPCSTR lpszName, va_list args) {
  if (IsOption(lpszName, "AddRef")) {
    AddRef();
    return 0;
  }
  std::atomic<int>* const numbers[] = {&m_nJobType, &m_nTimeout, &m_nCmdNo,  &m_nReqNo,
                                       &m_nTarget,  &m_nErrType, &m_nErrCode};
  // Paired by position with the array above: "CmdNo" is at index 2 in both. A new number needs the
  // same place in each.
  const char* const names[] = {"JobType", "JobTimeOut", "CmdNo", "ReqNo", "Target", "ErrType", "ErrCode"};
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
    if (!IsOption(lpszName, names[i])) continue;
    numbers[i]->store(va_arg(args, int));
    return 0;
  }
  if (IsOption(lpszName, "JobData")) {
    m_nJobData = va_arg(args, INT64);
    return 0;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  if (IsOption(lpszName, "Body")) {
    m_strBody = TakeScriptedBytes(args);
  } else if (IsOption(lpszName, "Name") || IsOption(lpszName, "JobDataString") || IsOption(lpszName, "ErrInfo")) {
    const LPCSTR lpszText = va_arg(args, LPCSTR);
    std::string& strTarget = IsOption(lpszName, "Name") ? m_strName
        : IsOption(lpszName, "JobDataString")           ? m_strDataString
                                                        : m_strErrInfo;
    strTarget = lpszText ? lpszText : "";
  } else {
    return -1;
  }
  return 0;
}

int ScriptedJob::_get(LPCSTR lpszName, va_list args) {
  if (IsOption(lpszName, "Client")) {
    void** pp = va_arg(args, void**);
    if (pp) *pp = m_pClient;
    return 0;
  }
  if (IsOption(lpszName, "ObjClsName")) {
    CopyScriptedText(m_strClass, args);
    return 0;
  }
  const struct {
    const char* lpszName;
    const std::atomic<int>& value;
  } numbers[] = {{"ErrType", m_nErrType},   {"ErrCode", m_nErrCode},   {"JobType", m_nJobType},
                 {"ReqNo", m_nReqNo},       {"Target", m_nTarget},     {"CmdNo", m_nCmdNo},
                 {"PushType", m_nPushType}, {"JobTimeOut", m_nTimeout}};
  for (const auto& number : numbers) {
    if (!IsOption(lpszName, number.lpszName)) continue;
    int* pn = va_arg(args, int*);
    if (pn) *pn = number.value.load();
    return 0;
  }
  // Kept apart from the table because va_arg must be told the 64-bit type that the caller passed.
  if (IsOption(lpszName, "JobData")) {
    INT64* pn = va_arg(args, INT64*);
    if (pn) *pn = m_nJobData.load();
    return 0;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  if (IsOption(lpszName, "Name")) {
    CopyScriptedText(m_strName, args);
  } else if (IsOption(lpszName, "ErrInfo")) {
    CopyScriptedText(m_strErrInfo, args);
  } else if (IsOption(lpszName, "JobDataString")) {
    CopyScriptedText(m_strDataString, args);
  } else if (IsOption(lpszName, "Body")) {
    // One name serves both directions: the request's bytes until SetResult has run, the answer's
    // afterwards. Body() goes on giving the request.
    CopyScriptedBytes(m_bFinished ? m_strAnswer : m_strBody, args);
  } else if (IsOption(lpszName, "PushBody")) {
    CopyScriptedBytes(m_strPushBody, args);
  } else {
    return -1;
  }
  return 0;
}

std::string ScriptedJob::Name() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_strName;
}

std::string ScriptedJob::Body() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_strBody;
}

void ScriptedJob::SetResult(int nErrType, int nErrCode, const std::string& strErrInfo, const std::string& strBody) {
  // The codes are stored before the lock, so a lock-free reader may see them ahead of the answer.
  // Answer and finished flag change under one lock, so "Body" can't see one without the other.
  m_nErrType = nErrType;
  m_nErrCode = nErrCode;
  std::lock_guard<std::mutex> guard(m_lock);
  m_strErrInfo = strErrInfo;
  m_strAnswer = strBody;
  m_bFinished = true;
}

void ScriptedJob::SetPush(int nPushType, const std::string& strBody) {
  m_nPushType = nPushType;
  std::lock_guard<std::mutex> guard(m_lock);
  m_strPushBody = strBody;
}

}  // namespace qor::mobile::test

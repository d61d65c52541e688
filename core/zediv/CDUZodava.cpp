#include "zediv/CDUZodava.h"

#include "docs/CXML.h"
#include "zediv/CZedivLog.h"

#include <cstring>

namespace qor::zediv {

namespace {

bool Is(LPCSTR a, LPCSTR b) { return std::strcmp(a, b) == 0; }

}  // namespace

CDUZodava::CDUZodava(LPCSTR lpszConfig, int nLength, LPCSTR lpszHomeDir, LPCSTR lpszLogDir)
    : CSkepCliModel(nullptr, 0, 2), m_config(EngineConfig::FromXml(lpszConfig, nLength)),
      m_strHomeDir(lpszHomeDir != nullptr ? lpszHomeDir : ""), m_strLogDir(lpszLogDir != nullptr ? lpszLogDir : ""),
      m_pDefaultQueue(new CTASkepJobQueue(nullptr, kDefaultQueueName, nullptr, nullptr, false, false)) {
  ZedivLogPrintf(5, "CDUZodava(),0x%p", static_cast<void*>(this));
  ApplyModelSettings();
}

CDUZodava::~CDUZodava() {
  ZedivLogPrintf(5, "~CDUZodava(),0x%p", static_cast<void*>(this));
  std::map<std::string, CTASkepJobQueue*> queues;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    queues.swap(m_queues);
  }
  for (auto& [name, pQueue] : queues) {
    pQueue->SetRemover(nullptr);
    pQueue->DelRef();
  }
  Cleanup();
  m_pDefaultQueue->Close();
  m_pDefaultQueue->Clear();
  m_pDefaultQueue->DelRef();
}

void CDUZodava::ApplyModelSettings() {
  m_nWorkers = static_cast<int>(m_config.threadNum);
  m_nJobTimeout = m_config.jobTimeout;
  m_nHeartBeat = m_config.heartBeatTimeSpan;
  m_bTimerThread = 1;
  m_strResourceDir = m_strHomeDir;
}

Engine* CDUZodava::CreateInstance(LPCSTR lpszConfig, int nLength, LPCSTR lpszHomeDir, LPCSTR lpszLogDir) {
  auto* pEngine = new CDUZodava(lpszConfig, nLength, lpszHomeDir, lpszLogDir);
  ZedivLogPrintf(5, "CDUZodava::CreateInstance OK");
  auto* pFacade = new Engine(pEngine);
  ZedivLogPrintf(5, "XML Content.0x%p", static_cast<void*>(pFacade));
  if (lpszConfig != nullptr && nLength > 0) ZedivLogRaw(5, lpszConfig, nLength);
  return pFacade;
}

void Engine::_release() {
  CDUZodava* pEngine = m_pEngine;
  delete this;
  pEngine->Release();
}

void CDUZodava::ReloadConfigXml(LPCSTR lpText, int nLength) {
  if (lpText == nullptr || nLength <= 0) return;
  CXML xml;
  if (!xml.ParseBuffer(lpText, nLength, XMLCP_GBK)) return;
  XMLNODE* hEngine = EngineConfig::FindEngineNode(xml);
  if (hEngine == nullptr) return;
  m_config.ReadProxies(xml, hEngine);
}

int CDUZodava::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (Is(lpszName, "JobNotify")) {
    auto pNotify = va_arg(args, IEngine::NotifyFunc);
    void* pUser = va_arg(args, void*);
    if (m_pJobNotify == nullptr) {
      m_pJobNotify = pNotify;
      m_pJobNotifyUser = pUser;
    }
    return 0;
  }
  if (Is(lpszName, "CheckPoint")) {
    void* pCallback = va_arg(args, void*);
    void* pUser = va_arg(args, void*);
    if (m_pJobNotify == nullptr) {
      m_pCheckPoint = pCallback;
      m_pCheckPointUser = pUser;
    }
    return 0;
  }
  if (Is(lpszName, "ProXY") || Is(lpszName, "ProXYEx")) {
    m_config.SetProxy(Is(lpszName, "ProXYEx"), args);
    ZedivLogPrintf(5, "CDUZodava::_set %s %s", lpszName, m_config.DescribeProxy().c_str());
    return 0;
  }
  if (Is(lpszName, "QORProXY")) {
    m_config.SetQorProxy(args);
    return 0;
  }
  if (Is(lpszName, "ConfigXml")) {
    LPCSTR lpText = va_arg(args, LPCSTR);
    const int nLength = va_arg(args, int);
    ReloadConfigXml(lpText, nLength);
    return 0;
  }
  if (Is(lpszName, "LogLv")) {
    CZedivLog::Instance().SetLevel(va_arg(args, int));
    return 0;
  }
  ZedivLogPrintf(3, "CDUZodava::_set NOT FOUND %s", lpszName);
  return -1;
}

int CDUZodava::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  ZedivLogPrintf(5, "CDUZodava::_get, %s", lpszName);
  if (Is(lpszName, "ObjClsName")) {
    LPSTR lpBuffer = va_arg(args, LPSTR);
    CopyOptionText("CDUZodava", lpBuffer, va_arg(args, int));
    return 0;
  }
  int nValue = 0;
  if (Is(lpszName, "Version")) {
    nValue = kVersion;
  } else if (Is(lpszName, "ReqBufSize") || Is(lpszName, "AnsBufSize")) {
    nValue = m_bEverStarted ? kPoolBaseSize : 0;
  } else if (Is(lpszName, "Status")) {
    nValue = m_bStatus;
  } else if (Is(lpszName, "BytesSend")) {
    nValue = static_cast<int>(m_dwBytesSent.load());
  } else if (Is(lpszName, "BytesRecv")) {
    nValue = static_cast<int>(m_dwBytesReceived.load());
  } else {
    ZedivLogPrintf(3, "CDUZodava::_get NOT FOUND %s", lpszName);
    return -1;
  }
  int* pnOut = va_arg(args, int*);
  if (pnOut != nullptr) *pnOut = nValue;
  return 0;
}

BOOL CDUZodava::StartupEx(LPSTR lpszError, int nSize) {
  if (!Startup(lpszError, nSize)) return FALSE;
  ZedivLogPrintf(5, "CDUZodava::StartupEx");
  m_pDefaultQueue->SetOwner(this);
  SetSyncQueue(m_pDefaultQueue);
  m_bEverStarted = true;
  m_bStatus = 1;
  return TRUE;
}

void CDUZodava::ShutdownEx(int nWaitSeconds) {
  SetSyncQueue(nullptr);
  Shutdown(nWaitSeconds);
  m_bStatus = 0;
  ZedivLogPrintf(5, "CDUZodava::ShutdownEx");
}

void CDUZodava::ClearupEx() {
  ZedivLogPrintf(5, "CDUZodava::ClearupEx");
  Cleanup();
}

IJobQueue* CDUZodava::QueryJobQueue(LPCSTR lpszName) {
  if (lpszName == nullptr || lpszName[0] == '\0') return m_pDefaultQueue;
  std::lock_guard<std::mutex> guard(m_queueLock);
  const auto it = m_queues.find(lpszName);
  if (it == m_queues.end()) return nullptr;
  it->second->AddRef();
  return it->second;
}

IJobQueue* CDUZodava::CreateJobQueue(LPCSTR lpszName, IEngine::NotifyFunc pNotify, void* pUser, BOOL bMerge,
                                     BOOL bSyncCall) {
  if (lpszName == nullptr || lpszName[0] == '\0') return nullptr;
  std::lock_guard<std::mutex> guard(m_queueLock);
  const auto it = m_queues.find(lpszName);
  if (it != m_queues.end()) {
    it->second->AddRef();
    return it->second;
  }
  auto* pQueue = new CTASkepJobQueue(this, lpszName, pNotify, pUser, bMerge != FALSE, bSyncCall != FALSE);
  pQueue->SetRemover([this](CTASkepJobQueue* pGone) {
    std::lock_guard<std::mutex> removeGuard(m_queueLock);
    const auto found = m_queues.find(pGone->GetName());
    if (found != m_queues.end() && found->second == pGone) m_queues.erase(found);
  });
  m_queues[lpszName] = pQueue;
  return pQueue;
}

}  // namespace qor::zediv

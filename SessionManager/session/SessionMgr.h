#pragma once
// The host side's one holder: the application information, the application core (embedded),
// the sessions the bridge opened (by session type) and the few values the bridge keeps.
// The program makes it explicitly (Instance, after SetUp) and ends it explicitly (Shutdown,
// from main before the GUI application ends): shutdown closes the open sessions in ascending
// session type, then ends the core. The bridge uses the holder on the main thread; the
// application information and GetInternetIp serve any thread.

#include "session/CAppInfo.h"
#include "session/CMsgNotify.h"
#include "appcore/CAppCore.h"
#include "appcore/IDataService.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SessionMgr {
 public:
  struct Deps {
    std::unique_ptr<IAppInfoHost> host;  // LinuxAppInfoHost when empty
    MainThreadPoster poster;  // the main loop's queue when empty
    CAppCore::SessionManagerMaker makeSessionManager;  // the engine's manager when empty
    // The pause between a session's exit and the removal of its client (10 ms).
    std::function<void()> closePause;
  };

  // A session the bridge opened.
  struct SessionEntry {
    std::unique_ptr<CMsgNotify> pNotify;
    qor::mobile::IDataService* pIDataService = nullptr;
    qor::mobile::ISession* pISession = nullptr;
  };

  // Per-session-type data of the bridge.
  class CacheObject {
   public:
    virtual ~CacheObject() = default;
  };

  explicit SessionMgr(Deps deps);
  virtual ~SessionMgr();
  SessionMgr(const SessionMgr&) = delete;
  SessionMgr& operator=(const SessionMgr&) = delete;

  // The dependencies the process's holder is made with; before the first Instance call.
  static void SetUp(Deps deps);
  // The process's holder, made on first call.
  static SessionMgr& Instance();
  // Closes the sessions and ends the core and the holder; Instance makes a new one afterwards.
  static void Shutdown();

  // ---- What the bridge keeps -------------------------------------------------------------
  void AddSession(int nSessionType, SessionEntry entry);
  SessionEntry* FindSessionEntry(int nSessionType);
  // ISession::Exit(true), the pause, the client removed from the core, the notify object and
  // the type's cache object deleted. 1 when the type was open, else 0.
  int CloseSession(int nSessionType);
  void CloseAllSessions();
  // The session's internet address, else the last one the bridge learned.
  std::string GetInternetIp(int nSessionType);
  void SetInternetIp(std::string strIp);
  void SetCacheObject(int nSessionType, std::unique_ptr<CacheObject> pObject);
  CacheObject* GetCacheObject(int nSessionType);
  std::vector<int> OpenSessionTypes();

  CAppInfo& GetAppInfo() { return m_AppInfo; }
  CAppCore& GetAppCore() { return m_AppCore; }
  const MainThreadPoster& GetPoster() const { return m_poster; }

  int m_nUseOldUpdate = 0;
  int m_nEnableHQPushData = 0;  // whether the quote session passes push data on
  qor::mobile::ISessionManager* m_pISessionManager = nullptr;
  std::string m_strInitText;
  int m_b134Sec = 0;
  std::vector<std::string> m_arrScntr;

 private:
  std::unique_ptr<IAppInfoHost> m_pHost;
  MainThreadPoster m_poster;
  std::function<void()> m_closePause;
  // Guards the session map and the address: the terminal information reads them from
  // engine threads.
  std::mutex m_lock;
  std::string m_strInternetIp;
  std::map<int, SessionEntry> m_mapSessions;
  CAppInfo m_AppInfo;
  CAppCore m_AppCore;
  std::map<int, std::unique_ptr<CacheObject>> m_mapCache;
};

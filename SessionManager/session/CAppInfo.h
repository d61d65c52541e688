#pragma once
// The host's answers to the application core: folders below the resources' home (each
// ending in "/"), the executable, the terminal information, and the channel through which
// services send messages to the user. Texts answered stay valid while the object lives. Any
// thread may call. NotifyMessage only posts (never waits), so sessions and services may
// call it with their locks held.

#include "session/IAppInfoHost.h"
#include "session/MainThreadPoster.h"
#include "appcore/IAppInfo.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>

class SessionMgr;

class CAppInfo : public qor::mobile::IAppInfo {
 public:
  // Receives [code, text] on the main thread.
  using NotifyTarget = std::function<void(int nCode, const std::string& strText)>;

  CAppInfo(SessionMgr* pOwner, IAppInfoHost* pHost, MainThreadPoster poster);
  ~CAppInfo() override;

  LPCSTR GetAppHomePath() override;
  LPCSTR GetDocHomePath() override;
  LPCSTR GetSysCfgPath() override;
  LPCSTR GetLogPath() override;
  LPCSTR GetAppPath() override;
  LPCSTR GetTmpPath() override;
  LPCSTR GetUserRootPath() override;
  LPCSTR GetCachePath() override;
  LPCSTR GetZedivCfgText() override { return ""; }
  LPCSTR GetExeName() override;
  LPCSTR GetReserved1() override { return nullptr; }
  LPCSTR GetReserved2() override { return nullptr; }
  LPCSTR GetMachineInfo() override;
  // Codes 100 (changed data, JSON) and 101 (a message for the user) are posted to the
  // target with the GB18030 text decoded (undecodable: ""); other codes do nothing. 0.
  int NotifyMessage(int nCode, LPCSTR lpszText) override;

  // The bridge's settings; any thread.
  void SetNotifyTarget(NotifyTarget target);
  void SetUseDocumentDir(bool bUse);
  // "<Documents>/user_<name>/" with the Documents flag, else "<home>user/user_<name>/";
  // names longer than 512 characters are ignored.
  void SetUserName(LPCSTR lpszName);
  SessionMgr* GetOwner() const { return m_pOwner; }

 private:
  // Keeps every distinct answer for the object's life, so a pointer handed out stays valid
  // while another thread changes the setting behind it.
  LPCSTR Intern(std::string strText);
  std::string Home();
  std::string Folder(const char* lpszName, bool bCreate);

  std::mutex m_lock;
  std::set<std::string> m_answers;
  std::string m_strUserRootPath;
  bool m_bUseDocumentDir = false;
  SessionMgr* m_pOwner;
  IAppInfoHost* m_pHost;
  MainThreadPoster m_poster;
  NotifyTarget m_notifyTarget;
};

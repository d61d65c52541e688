/*
 * Answers path and machine questions by asking the host and interning the resulting text, so that
 * the returned C pointers stay valid. The setters store the user folder, the Documents flag and
 * the notify target under m_lock; readers copy these out under the lock and call the host or the
 * poster after letting it go. The host pointer is used without a check and must outlive the
 * object, while the owner may be null.
 */
#include "session/CAppInfo.h"

#include "session/SessionMgr.h"
#include "foundation/TextCodec.h"

#include <utility>

namespace {

constexpr size_t kMaxUserNameLength = 512;

// An empty path becomes "/", and a path that already ends in a slash is left alone.
std::string WithSlash(std::string strPath) {
  if (strPath.empty() || strPath.back() != '/') strPath += '/';
  return strPath;
}

}  // namespace

CAppInfo::CAppInfo(SessionMgr* pOwner, IAppInfoHost* pHost, MainThreadPoster poster)
    : m_pOwner(pOwner), m_pHost(pHost), m_poster(std::move(poster)) {}

CAppInfo::~CAppInfo() = default;

// Nodes of a std::set never move, so c_str() stays valid as further texts are added, and equal
// texts share one entry. It takes m_lock, which is not recursive: a caller must not hold it.
LPCSTR CAppInfo::Intern(std::string strText) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_answers.insert(std::move(strText)).first->c_str();
}

std::string CAppInfo::Home() { return WithSlash(m_pHost->GetHomePath()); }

std::string CAppInfo::Folder(const char* lpszName, bool bCreate) {
  std::string strPath = Home() + lpszName + "/";
  if (bCreate) m_pHost->CreatePath(strPath);
  return strPath;
}

LPCSTR CAppInfo::GetAppHomePath() { return Intern(Home()); }

LPCSTR CAppInfo::GetDocHomePath() { return Intern(WithSlash(m_pHost->GetCachesPath()) + "home/"); }

LPCSTR CAppInfo::GetSysCfgPath() { return Intern(Folder("syscfg", false)); }

LPCSTR CAppInfo::GetLogPath() { return Intern(Folder("log", true)); }

LPCSTR CAppInfo::GetAppPath() { return GetAppHomePath(); }

LPCSTR CAppInfo::GetTmpPath() { return Intern(Folder("tmp", true)); }

LPCSTR CAppInfo::GetCachePath() { return GetTmpPath(); }

// Until SetUserName has stored a folder, the guest folder is answered, chosen by the Documents
// flag of the moment. With home "/r" that is "/r/user/user_guest/". The folder is created on each
// call.
LPCSTR CAppInfo::GetUserRootPath() {
  std::string strRoot;
  bool bUseDocuments = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    strRoot = m_strUserRootPath;
    bUseDocuments = m_bUseDocumentDir;
  }
  if (strRoot.empty())
    strRoot = bUseDocuments ? m_pHost->GetDocumentsPath() + "/user_guest/" : Home() + "user/user_guest/";
  m_pHost->CreatePath(strRoot);
  return Intern(std::move(strRoot));
}

LPCSTR CAppInfo::GetExeName() { return Intern(m_pHost->GetExecutablePath()); }

LPCSTR CAppInfo::GetMachineInfo() {
  IAppInfoHost* pHost = m_pHost;
  const MachineInfoBuilder builder = [pHost](const MachineInfoRequest& request) {
    return pHost->BuildMachineInfo(request);
  };
  // Without an owner the information is built with flags 0 and an empty address.
  const int nFlags = m_pOwner ? m_pOwner->GetAppCore().GetMachFlag() : 0;
  const std::string strIp = m_pOwner ? m_pOwner->GetInternetIp(0) : std::string();
  return Intern(BuildHostMachineInfo(Home(), pHost->GetBoundPhone(), nFlags, strIp, builder));
}

int CAppInfo::NotifyMessage(int nCode, LPCSTR lpszText) {
  if (nCode != 100 && nCode != 101) return 0;
  NotifyTarget target;
  {
    // The target is copied so that neither decoding nor posting runs under the lock, and a later
    // SetNotifyTarget does not affect a message already posted.
    std::lock_guard<std::mutex> guard(m_lock);
    target = m_notifyTarget;
  }
  if (!target || !m_poster) return 0;
  std::string strText;
  if (lpszText && *lpszText) {
    platform::TextResult decoded = platform::TextCodec::toUtf8(lpszText, platform::Charset::Gb18030);
    if (decoded.ok) strText = std::move(decoded.text);
  }
  m_poster([target = std::move(target), nCode, strText = std::move(strText)] { target(nCode, strText); });
  return 0;
}

void CAppInfo::SetNotifyTarget(NotifyTarget target) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_notifyTarget = std::move(target);
}

void CAppInfo::SetUseDocumentDir(bool bUse) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_bUseDocumentDir = bUse;
}

// The folder is fixed here with the flag as it stands now; a later SetUseDocumentDir has no effect
// on it until the name is set again. Null counts as an empty name and gives "user_/". A name that
// is too long keeps the previous folder.
void CAppInfo::SetUserName(LPCSTR lpszName) {
  const std::string strName = lpszName ? lpszName : "";
  if (strName.size() > kMaxUserNameLength) return;
  bool bUseDocuments = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    bUseDocuments = m_bUseDocumentDir;
  }
  std::string strRoot =
      bUseDocuments ? m_pHost->GetDocumentsPath() + "/user_" + strName + "/" : Home() + "user/user_" + strName + "/";
  std::lock_guard<std::mutex> guard(m_lock);
  m_strUserRootPath = std::move(strRoot);
}

/*
 * Serves as the core for tests by passing configuration and service calls to a real data model and
 * keeping its own list of clients. Clients sit in two lists: clients_ answers the lookups, while
 * held_ keeps a reference to each until Uninit. Once Uninit has destroyed the model, the calls
 * that need it return null or do nothing.
 */
#include "testdoubles/FakeAppCore.h"

#include "appcore/CMBClient.h"

#include <algorithm>
#include <cstring>

namespace qor::mobile::test {

// The user path is built from appInfo, so appInfo must be declared before it. The model is
// declared last and receives this object when the other members already exist.
FakeAppCore::FakeAppCore(const std::string& root)
    : appInfo(root), userPath_(std::string(appInfo.GetAppHomePath()) + "user/"),
      model_(std::make_unique<CDataModel>(this)) {}

FakeAppCore::~FakeAppCore() { Uninit(); }

// The model goes first, while the clients its services may use are still held; then the clients
// are released, and the sessions go last. The destructor calls this again, which is harmless for
// the model and the lists because they are already empty.
void FakeAppCore::Uninit() {
  model_.reset();
  clients_.clear();
  for (IMBClient* pIClient : held_) pIClient->Release();
  held_.clear();
  sessionManager.Uninit();
}

ILocalCfg* FakeAppCore::GetMemCacheCfg() { return CreateLocalCfg("memcache.json", CfgType_MemCache, nullptr, false); }

ILocalCfg* FakeAppCore::CreateLocalCfg(LPCSTR lpszName, int nKind, LPCSTR lpszBaseDir, bool bNoSave) {
  if (!model_) return nullptr;
  // Base and name are joined without a separator, so the base must end in one. A null base means
  // the home path.
  const std::string path = std::string(lpszBaseDir ? lpszBaseDir : GetHomePath()) + (lpszName ? lpszName : "");
  return model_->CreateLocalCfg(path.c_str(), nKind, bNoSave);
}

void FakeAppCore::ReleaseLocalCfg(LPCSTR lpszName, LPCSTR lpszBaseDir) {
  if (!model_) return;
  // Must build the same path as CreateLocalCfg, or the release would not name the same
  // configuration.
  const std::string path = std::string(lpszBaseDir ? lpszBaseDir : GetHomePath()) + (lpszName ? lpszName : "");
  model_->ReleaseLocalCfg(path.c_str());
}

void FakeAppCore::AddClientEventHook(IEventHook* pIHook, IMBClient* pIClient) {
  if (pIClient) pIClient->AddEventHook(pIHook);
}

void FakeAppCore::RemoveClientEventHook(IEventHook* pIHook, IMBClient* pIClient) {
  if (pIClient) pIClient->RemoveEventHook(pIHook);
}

void FakeAppCore::AddCfgHook(ICfgHook* pIHook) {
  if (model_) model_->AddCfgHook(pIHook);
}

void FakeAppCore::RemoveCfgHook(ICfgHook* pIHook) {
  if (model_) model_->RemoveCfgHook(pIHook);
}

IDataService* FakeAppCore::GetDataService(IMBClient* pIOwner, LPCSTR lpszName) {
  return model_ ? model_->GetDataService(pIOwner, lpszName) : nullptr;
}

IDataService* FakeAppCore::GetSessionDataService(ISession* pISession, LPCSTR lpszName) {
  // A session without a client passes a null owner on to the data model.
  return GetDataService(FindMBClientBySession(pISession), lpszName);
}

IMBClient* FakeAppCore::CreateMBClient(int nClientType, LPCSTR lpszSessionName) {
  auto* pClient = new CMBClient(this, nClientType, lpszSessionName);
  clients_.push_back(pClient);
  // This reference belongs to held_; the pointer in clients_ has none of its own.
  pClient->AddRef();
  held_.push_back(pClient);
  return pClient;
}

void FakeAppCore::RemoveMBClient(LPCSTR lpszSessionName) {
  auto it = std::find_if(clients_.begin(), clients_.end(),
                         [lpszSessionName](IMBClient* p) { return strcmp(p->GetSessionName(), lpszSessionName) == 0; });
  // Only the lookup entry goes. The client stays alive through held_ until Uninit.
  if (it != clients_.end()) clients_.erase(it);
}

IMBClient* FakeAppCore::FindMBClientByName(LPCSTR lpszUserName) {
  for (IMBClient* p : clients_)
    if (strcmp(p->GetUserName(), lpszUserName) == 0) return p;
  return nullptr;
}

IMBClient* FakeAppCore::FindMBClientByQORID(LPCSTR lpszQORID) {
  for (IMBClient* p : clients_)
    if (strcmp(p->GetQORID(), lpszQORID) == 0) return p;
  return nullptr;
}

IMBClient* FakeAppCore::FindMBClientBySession(ISession* pISession) {
  for (IMBClient* p : clients_)
    if (p->GetSession() == pISession) return p;
  return nullptr;
}

IMBClient* FakeAppCore::FindMBClientBySessionName(LPCSTR lpszSessionName) {
  for (IMBClient* p : clients_)
    if (strcmp(p->GetSessionName(), lpszSessionName) == 0) return p;
  return nullptr;
}

int FakeAppCore::GetMBClients(IMBClient** ppClients, int nCapacity) {
  const int nCount = static_cast<int>(clients_.size());
  // Copies at most nCapacity pointers but returns the full count: three clients and room for two
  // fill two slots and return 3. A null array just asks for the count.
  for (int i = 0; ppClients && i < nCount && i < nCapacity; ++i) ppClients[i] = clients_[static_cast<size_t>(i)];
  return nCount;
}

IMBClient* FakeAppCore::GetCurMBClient() { return qorid_.empty() ? nullptr : FindMBClientByQORID(qorid_.c_str()); }

// Command 2 gives 1, 2, 3 and so on for this object; other commands give 0.
int FakeAppCore::ExecCmd(int nCmd, INT_PTR, INT_PTR, INT_PTR, INT_PTR) { return nCmd == 2 ? ++seq_ : 0; }

}  // namespace qor::mobile::test
